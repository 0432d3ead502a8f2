// One family of owners for Windows handles. ScopedHandle<Traits> holds one
// handle of Traits::Type and closes it once, with Traits::close, unless it is
// one of the values that mean "no handle" (Traits::valid). The closers never
// throw and log a failed close at ERROR (handle_closers_win.h).
//
//   UniqueHandle file(CreateFileW(...));          // kernel objects
//   ScopedKey key;  RegOpenKeyExA(..., key.receive());
//   ScopedFindHandle search(FindFirstFileW(...));
//
// Registry keys that are read or written are best opened as RegKey, which
// owns its key the same way; ScopedKey is for keys handed over by a call.
#pragma once

#include "foundation/win.h"
#include "platform/handle_closers_win.h"

template <class Traits>
class ScopedHandle {
  public:
    using Type = typename Traits::Type;

    ScopedHandle() = default;
    explicit ScopedHandle(Type handle) : handle_(handle) {}
    ~ScopedHandle() { reset(); }
    ScopedHandle(ScopedHandle&& other) noexcept : handle_(other.release()) {}
    ScopedHandle& operator=(ScopedHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;

    Type get() const { return handle_; }
    bool valid() const { return Traits::valid(handle_); }
    explicit operator bool() const { return valid(); }
    // Gives the handle up without closing it.
    Type release() {
        const Type handle = handle_;
        handle_ = Traits::none();
        return handle;
    }
    // Closes the handle held now and takes `handle`.
    void reset(Type handle = Traits::none()) {
        if (Traits::valid(handle_) && handle_ != handle) Traits::close(handle_);
        handle_ = handle;
    }
    // Closes the handle held now and lends its place to a call that writes one.
    Type* receive() {
        reset();
        return &handle_;
    }

  private:
    Type handle_ = Traits::none();
};

// Kernel objects: files, events, mutexes, processes, threads, mappings.
struct KernelHandleTraits {
    using Type = HANDLE;
    static Type none() { return nullptr; }
    static bool valid(Type handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
    static void close(Type handle) noexcept { closeHANDLE(handle); }
};
using UniqueHandle = ScopedHandle<KernelHandleTraits>;

// Registry keys opened by the caller (not the predefined roots).
struct RegKeyTraits {
    using Type = HKEY;
    static Type none() { return nullptr; }
    static bool valid(Type key) { return key != nullptr; }
    static void close(Type key) noexcept { closeRegHandle(key); }
};
using ScopedKey = ScopedHandle<RegKeyTraits>;

// WinINet handles (HINTERNET): sessions, connections, requests.
struct InternetHandleTraits {
    using Type = void*;
    static Type none() { return nullptr; }
    static bool valid(Type handle) { return handle != nullptr; }
    static void close(Type handle) noexcept { closeInternetHandle(handle); }
};
using ScopedInternetHandle = ScopedHandle<InternetHandleTraits>;

// Searches of FindFirstFile.
struct FindHandleTraits {
    using Type = HANDLE;
    static Type none() { return INVALID_HANDLE_VALUE; }
    static bool valid(Type handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
    static void close(Type handle) noexcept { closeFindHandle(handle); }
};
using ScopedFindHandle = ScopedHandle<FindHandleTraits>;

// GDI objects that the program created (fonts, brushes, bitmaps); stock
// objects are never owned.
template <class T>
struct GdiObjectTraits {
    using Type = T;
    static Type none() { return nullptr; }
    static bool valid(Type object) { return object != nullptr; }
    static void close(Type object) noexcept { closeGdiObject(object); }
};
template <class T>
using ScopedGdiObject = ScopedHandle<GdiObjectTraits<T>>;
