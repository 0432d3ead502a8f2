#include "installer/wizard/png_picture_win.h"

#include "installer/wizard/gdiplus_win.h"

#include <objidl.h>

#include <cstring>
#include <string>

namespace wizard {
namespace {

// The flat GDI+ functions used here.
typedef int(WINAPI* FromStreamFunction)(IStream*, void**);
typedef int(WINAPI* ToBitmapFunction)(void*, HBITMAP*, DWORD);
typedef int(WINAPI* DisposeImageFunction)(void*);

// Opaque white: the pictures have no transparent pixels.
const DWORD kBackground = 0xFFFFFFFF;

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
    auto fromStream = gdiplus.function<FromStreamFunction>("GdipCreateBitmapFromStream");
    auto toBitmap = gdiplus.function<ToBitmapFunction>("GdipCreateHBITMAPFromBitmap");
    auto dispose = gdiplus.function<DisposeImageFunction>("GdipDisposeImage");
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
