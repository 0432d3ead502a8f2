/*
 * Turns a PNG resource into a GDI bitmap in stages: the resource's bytes are copied into a stream,
 * GDI+ decodes them into an image, the image is redrawn if another size is wanted, and the result
 * becomes a DIB section. Both loading functions start a GDI+ session of their own for the length
 * of the call, and dispose of the image before that session ends. A failure to decode gives
 * nullptr, whereas a failure to scale keeps the unscaled image.
 */
#include "installer/wizard/png_picture_win.h"

#include "installer/wizard/gdiplus_win.h"

#include <objidl.h>

#include <cstring>
#include <string>

#include "installer/wizard/wizard_logic.h"
#include "platform/com_ptr_win.h"
#include "resources/resource_ids.h"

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
    // CreateStreamOnHGlobal needs movable memory, so the block has to be locked to get an address
    // to copy to.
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
        // The stream takes over the memory only when it is created, so after a failure the block
        // is still this function's to free.
        GlobalFree(memory);
        stream.reset();
    }
    return static_cast<bool>(stream);
}

// Each picture's resources at 100, 150 and 200 %.
struct PictureSizes {
    UINT at100;
    UINT at150;
    UINT at200;
};

// The 100 % id is the key that pictureResource searches for, so a picture needs a row here for its
// larger drawings to be found.
const PictureSizes kPictureSizes[] = {
    {IDB_BANNER, IDB_BANNER_150, IDB_BANNER_200},
    {IDB_ERROR_ICON, IDB_ERROR_ICON_150, IDB_ERROR_ICON_200},
    {IDB_PROGRESS_PICTURE, IDB_PROGRESS_PICTURE_150, IDB_PROGRESS_PICTURE_200},
    {IDB_SUCCESS_ICON, IDB_SUCCESS_ICON_150, IDB_SUCCESS_ICON_200},
};

// A new GDI+ image of PNG resource `resourceId`, or nullptr.
void* decodeImage(const GdiPlus& gdiplus, UINT resourceId) {
    HMODULE program = GetModuleHandleW(nullptr);
    HRSRC found =
        FindResourceW(program, MAKEINTRESOURCEW(resourceId), MAKEINTRESOURCEW(10));  // RT_RCDATA
    HGLOBAL loaded = found != nullptr ? LoadResource(program, found) : nullptr;
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    const DWORD size = found != nullptr ? SizeofResource(program, found) : 0;
    if (data == nullptr || size == 0) return nullptr;
    ComPtr<IStream> stream;
    auto fromStream = gdiplus.function<FromStreamFunction>("GdipCreateBitmapFromStream");
    void* image = nullptr;
    if (gdiplus.module() == nullptr || fromStream == nullptr ||
        !openStreamCopy(data, size, stream) || fromStream(stream.get(), &image) != 0) {
        return nullptr;
    }
    return image;
}

// A new DIB section of `image`, or nullptr.
HBITMAP toDibSection(const GdiPlus& gdiplus, void* image) {
    // The bitmap holds its own pixels, so `image` stays the caller's to dispose of.
    auto toBitmap = gdiplus.function<ToBitmapFunction>("GdipCreateHBITMAPFromBitmap");
    HBITMAP bitmap = nullptr;
    if (toBitmap == nullptr || toBitmap(image, &bitmap, kBackground) != 0) return nullptr;
    return bitmap;
}

// A new GDI+ bitmap of `image` drawn at `width` x `height`, or nullptr.
void* scaledImage(const GdiPlus& gdiplus, void* image, int width, int height) {
    auto fromScan0 = gdiplus.function<FromScan0Function>("GdipCreateBitmapFromScan0");
    auto graphicsOf = gdiplus.function<ImageGraphicsFunction>("GdipGetImageGraphicsContext");
    auto deleteGraphics = gdiplus.function<DeleteGraphicsFunction>("GdipDeleteGraphics");
    auto dispose = gdiplus.function<DisposeImageFunction>("GdipDisposeImage");
    // All four functions are required before anything is created, so that nothing is made that
    // could not be released again.
    if (fromScan0 == nullptr || graphicsOf == nullptr || deleteGraphics == nullptr ||
        dispose == nullptr) {
        return nullptr;
    }
    const RECT to = {0, 0, width, height};
    void* scaled = nullptr;
    // With a null pixel pointer and a stride of 0, GDI+ allocates the pixels itself and frees them
    // with the image.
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

UINT pictureResource(UINT id, int scale) {
    for (const PictureSizes& sizes : kPictureSizes) {
        if (sizes.at100 != id) continue;
        // A scale other than 150 or 200 gives the 100 % resource.
        return scale == 150 ? sizes.at150 : scale == 200 ? sizes.at200 : sizes.at100;
    }
    return id;
}

HBITMAP decodePngResource(UINT resourceId) {
    GdiPlus gdiplus;
    auto dispose = gdiplus.function<DisposeImageFunction>("GdipDisposeImage");
    void* image = dispose != nullptr ? decodeImage(gdiplus, resourceId) : nullptr;
    if (image == nullptr) return nullptr;
    HBITMAP bitmap = toDibSection(gdiplus, image);
    dispose(image);
    return bitmap;
}

HBITMAP loadPngPicture(UINT id, int dpi) {
    int scale = nearestPictureScale(dpi);
    const UINT resourceId = pictureResource(id, scale);
    // No larger drawing was found, so the sizes below must count from 100 %. If the scale stayed
    // at 200 for a 32-pixel picture at 192 DPI, the result would be 32 pixels instead of 64.
    if (resourceId == id) scale = 100;
    GdiPlus gdiplus;
    auto dispose = gdiplus.function<DisposeImageFunction>("GdipDisposeImage");
    void* image = dispose != nullptr ? decodeImage(gdiplus, resourceId) : nullptr;
    if (image == nullptr) return nullptr;
    auto width = gdiplus.function<ImageSizeFunction>("GdipGetImageWidth");
    auto height = gdiplus.function<ImageSizeFunction>("GdipGetImageHeight");
    UINT w = 0;
    UINT h = 0;
    if (width != nullptr && height != nullptr && width(image, &w) == 0 && height(image, &h) == 0) {
        // The picture's size at 96 DPI is its drawn size / scale.
        const int wanted = MulDiv(static_cast<int>(w), dpi * 100, kPictureDpi * scale);
        // Dividing by the scale undoes the enlargement already in the drawing. A 200 % picture 120
        // pixels high gives 120 * 19200 / 19200 = 120 at 192 DPI and needs no scaling; at 180 DPI
        // it gives 120 * 18000 / 19200 = 112.5, which MulDiv rounds to 113.
        const int wantedHeight = MulDiv(static_cast<int>(h), dpi * 100, kPictureDpi * scale);
        // A picture that cannot be scaled is still drawn, at its own size.
        if (wanted > 0 && wantedHeight > 0 &&
            (wanted != static_cast<int>(w) || wantedHeight != static_cast<int>(h))) {
            // The scaled image replaces the original, so the one dispose call at the end frees
            // whichever is left.
            if (void* scaled = scaledImage(gdiplus, image, wanted, wantedHeight)) {
                dispose(image);
                image = scaled;
            }
        }
    }
    HBITMAP bitmap = toDibSection(gdiplus, image);
    dispose(image);
    return bitmap;
}

}  // namespace wizard
