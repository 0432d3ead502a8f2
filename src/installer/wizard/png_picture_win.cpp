#include "installer/wizard/png_picture_win.h"

#include "installer/wizard/gdiplus_win.h"

#include <objidl.h>

#include <cstring>
#include <string>

#include "platform/com_ptr_win.h"

namespace wizard {
namespace {

// The flat GDI+ functions used here.
typedef int(WINAPI* FromStreamFunction)(IStream*, void**);
typedef int(WINAPI* ToBitmapFunction)(void*, HBITMAP*, DWORD);
typedef int(WINAPI* DisposeImageFunction)(void*);
typedef int(WINAPI* ImageSizeFunction)(void*, UINT*);
typedef int(WINAPI* FromScan0Function)(INT, INT, INT, INT, BYTE*, void**);
typedef int(WINAPI* ImageGraphicsFunction)(void*, void**);
typedef int(WINAPI* DeleteGraphicsFunction)(void*);

const INT kPixelFormat32bppArgb = 0x26200A;

// Opaque white: the pictures have no transparent pixels.
const DWORD kBackground = 0xFFFFFFFF;

// A stream over a copy of `size` bytes from `data`; false when out of memory.
bool openStreamCopy(const void* data, DWORD size, ComPtr<IStream>& stream) {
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
    if (FAILED(CreateStreamOnHGlobal(memory, TRUE, stream.out()))) {
        GlobalFree(memory);
        stream.reset();
    }
    return static_cast<bool>(stream);
}

// A new GDI+ bitmap of `image` scaled by dpi / 96, or nullptr.
void* scaledImage(const GdiPlus& gdiplus, void* image, int dpi) {
    auto width = gdiplus.function<ImageSizeFunction>("GdipGetImageWidth");
    auto height = gdiplus.function<ImageSizeFunction>("GdipGetImageHeight");
    auto fromScan0 = gdiplus.function<FromScan0Function>("GdipCreateBitmapFromScan0");
    auto graphicsOf = gdiplus.function<ImageGraphicsFunction>("GdipGetImageGraphicsContext");
    auto deleteGraphics = gdiplus.function<DeleteGraphicsFunction>("GdipDeleteGraphics");
    auto dispose = gdiplus.function<DisposeImageFunction>("GdipDisposeImage");
    UINT w = 0;
    UINT h = 0;
    if (width == nullptr || height == nullptr || fromScan0 == nullptr || graphicsOf == nullptr ||
        deleteGraphics == nullptr || dispose == nullptr || width(image, &w) != 0 ||
        height(image, &h) != 0) {
        return nullptr;
    }
    const RECT to = {0, 0, scaledForDpi(static_cast<int>(w), dpi),
                     scaledForDpi(static_cast<int>(h), dpi)};
    void* scaled = nullptr;
    if (to.right <= 0 || to.bottom <= 0 ||
        fromScan0(to.right, to.bottom, 0, kPixelFormat32bppArgb, nullptr, &scaled) != 0) {
        return nullptr;
    }
    void* graphics = nullptr;
    bool drawn = false;
    if (graphicsOf(scaled, &graphics) == 0) {
        drawn = gdiplus.drawScaled(graphics, image, to);
        deleteGraphics(graphics);
    }
    if (!drawn) {
        dispose(scaled);
        return nullptr;
    }
    return scaled;
}

}  // namespace

HBITMAP loadPngPicture(UINT id, int dpi) {
    HMODULE program = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10));  // RT_RCDATA
    HGLOBAL loaded = found != nullptr ? LoadResource(program, found) : nullptr;
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    const DWORD size = found != nullptr ? SizeofResource(program, found) : 0;
    if (data == nullptr || size == 0) return nullptr;

    ComPtr<IStream> stream;
    GdiPlus gdiplus;
    if (gdiplus.module() == nullptr || !openStreamCopy(data, size, stream)) return nullptr;
    auto fromStream = gdiplus.function<FromStreamFunction>("GdipCreateBitmapFromStream");
    auto toBitmap = gdiplus.function<ToBitmapFunction>("GdipCreateHBITMAPFromBitmap");
    auto dispose = gdiplus.function<DisposeImageFunction>("GdipDisposeImage");
    void* image = nullptr;
    if (fromStream == nullptr || toBitmap == nullptr || dispose == nullptr ||
        fromStream(stream.get(), &image) != 0) {
        return nullptr;
    }
    // A picture that cannot be scaled is still drawn, at its own size.
    if (void* scaled = dpi != kPictureDpi ? scaledImage(gdiplus, image, dpi) : nullptr) {
        dispose(image);
        image = scaled;
    }
    HBITMAP bitmap = nullptr;
    if (toBitmap(image, &bitmap, kBackground) != 0) bitmap = nullptr;
    dispose(image);
    return bitmap;
}

}  // namespace wizard
