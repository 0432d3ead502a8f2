#include "installer/wizard/png_picture_win.h"

#include <objidl.h>

#include <cstring>
#include <string>

namespace wizard {
namespace {

// The flat GDI+ interface, looked up by name.
struct StartupInput {
    UINT32 version = 1;
    void* debugEventCallback = nullptr;
    BOOL suppressBackgroundThread = FALSE;
    BOOL suppressExternalCodecs = FALSE;
};
typedef int(WINAPI* StartupFunction)(ULONG_PTR*, const StartupInput*, void*);
typedef void(WINAPI* ShutdownFunction)(ULONG_PTR);
typedef int(WINAPI* FromStreamFunction)(IStream*, void**);
typedef int(WINAPI* ToBitmapFunction)(void*, HBITMAP*, DWORD);
typedef int(WINAPI* DisposeImageFunction)(void*);

// Opaque white: the pictures have no transparent pixels.
const DWORD kBackground = 0xFFFFFFFF;

template <class F>
F lookUp(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// GDI+ from the system folder, started while the object lives.
class GdiPlus {
  public:
    GdiPlus() {
        wchar_t system[MAX_PATH] = {};
        const UINT length = GetSystemDirectoryW(system, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) return;
        // Never from the search path.
        module_ = LoadLibraryW((std::wstring(system) + L"\\gdiplus.dll").c_str());
        if (module_ == nullptr) return;
        auto startup = lookUp<StartupFunction>(module_, "GdiplusStartup");
        StartupInput input;
        if (startup != nullptr && startup(&token_, &input, nullptr) != 0) token_ = 0;
    }
    ~GdiPlus() {
        if (token_ != 0) {
            if (auto shutdown = lookUp<ShutdownFunction>(module_, "GdiplusShutdown"))
                shutdown(token_);
        }
        if (module_ != nullptr) FreeLibrary(module_);
    }
    GdiPlus(const GdiPlus&) = delete;
    GdiPlus& operator=(const GdiPlus&) = delete;

    // The started library, or nullptr.
    HMODULE module() const { return token_ != 0 ? module_ : nullptr; }

  private:
    HMODULE module_ = nullptr;
    ULONG_PTR token_ = 0;
};

// A stream over a copy of the resource's bytes, released when the owner ends.
class ScopedStream {
  public:
    ~ScopedStream() {
        if (stream_ != nullptr) stream_->Release();
    }
    // Copies `size` bytes from `data` into a new stream; false when out of memory.
    bool open(const void* data, DWORD size) {
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
        if (memory == nullptr) return false;
        void* bytes = GlobalLock(memory);
        if (bytes == nullptr) {
            GlobalFree(memory);
            return false;
        }
        std::memcpy(bytes, data, size);
        GlobalUnlock(memory);
        // The stream frees the memory when released.
        if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream_))) {
            GlobalFree(memory);
            stream_ = nullptr;
        }
        return stream_ != nullptr;
    }
    IStream* get() const { return stream_; }

  private:
    IStream* stream_ = nullptr;
};

}  // namespace

HBITMAP loadPngPicture(UINT id) {
    HMODULE program = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10));  // RT_RCDATA
    HGLOBAL loaded = found != nullptr ? LoadResource(program, found) : nullptr;
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    const DWORD size = found != nullptr ? SizeofResource(program, found) : 0;
    if (data == nullptr || size == 0) return nullptr;

    ScopedStream stream;
    GdiPlus gdiplus;
    if (gdiplus.module() == nullptr || !stream.open(data, size)) return nullptr;
    auto fromStream = lookUp<FromStreamFunction>(gdiplus.module(), "GdipCreateBitmapFromStream");
    auto toBitmap = lookUp<ToBitmapFunction>(gdiplus.module(), "GdipCreateHBITMAPFromBitmap");
    auto dispose = lookUp<DisposeImageFunction>(gdiplus.module(), "GdipDisposeImage");
    void* image = nullptr;
    if (fromStream == nullptr || toBitmap == nullptr || dispose == nullptr ||
        fromStream(stream.get(), &image) != 0) {
        return nullptr;
    }
    HBITMAP bitmap = nullptr;
    if (toBitmap(image, &bitmap, kBackground) != 0) bitmap = nullptr;
    dispose(image);
    return bitmap;
}

}  // namespace wizard
