// ScopedHandle owns one Windows handle (a mutex, an event, a thread, a file
// mapping) and closes it when it goes out of scope. Null and
// INVALID_HANDLE_VALUE both mean "no handle".
#pragma once

#include "foundation/win.h"

namespace ipc {

class ScopedHandle {
  public:
    ScopedHandle() = default;
    explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
    // Closes the handle; a failure is written to the log at ERROR, never thrown.
    ~ScopedHandle();

    ScopedHandle(ScopedHandle&& other) noexcept : handle_(other.release()) {}
    ScopedHandle& operator=(ScopedHandle&& other) noexcept;
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;

    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    explicit operator bool() const { return valid(); }

    // Gives the handle up without closing it.
    HANDLE release() noexcept;
    // Closes the handle now; a failed CloseHandle throws TdsError<ipc::PlatformError>.
    // The object is empty afterwards in either case.
    void close();

  private:
    HANDLE handle_ = nullptr;
};

}  // namespace ipc
