/*
 * Keeps one set of accepted picture bytes for the whole process and draws either those or a
 * fallback resource. A ProgressPicture copies the bytes it is given, so a later
 * setAcceptedPromoPicture does not change it. The first draw decodes the copy; if that yields an
 * image, every draw goes through GDI+, otherwise through a bitmap kept for the last DPI used.
 */
#include "installer/wizard/progress_picture_win.h"

#include <objidl.h>
#include <shlwapi.h>

#include "foundation/logger.h"
#include "installer/wizard/gdiplus_win.h"
#include "installer/wizard/png_picture_win.h"

namespace wizard {
namespace {

const int kShorterBy = 15;

// The flat GDI+ functions used here.
typedef int(WINAPI* LoadImageFunction)(IStream*, void**);
typedef int(WINAPI* DisposeImageFunction)(void*);
typedef int(WINAPI* ImageSizeFunction)(void*, UINT*);
typedef int(WINAPI* CreateGraphicsFunction)(HDC, void**);
typedef int(WINAPI* DeleteGraphicsFunction)(void*);

std::string& acceptedPicture() {
    static std::string bytes;
    return bytes;
}

}  // namespace

void setAcceptedPromoPicture(std::string bytes) { acceptedPicture().swap(bytes); }

const std::string& acceptedPromoPicture() { return acceptedPicture(); }

ProgressPicture::ProgressPicture(const std::string& pictureBytes, UINT fallbackBitmap)
    : pictureBytes_(pictureBytes), fallbackBitmap_(fallbackBitmap) {}

ProgressPicture::~ProgressPicture() {
    // The image goes first: it reads from the stream, and disposing of it needs the GDI+ session,
    // which ends with the members afterwards.
    if (image_ != nullptr) {
        if (auto dispose = gdiplus_->function<DisposeImageFunction>("GdipDisposeImage"))
            dispose(image_);
    }
    stream_.reset();
}

void ProgressPicture::load() {
    // Set before the attempt, so that bytes that fail to decode are not tried again at each draw.
    loaded_ = true;
    if (!pictureBytes_.empty()) {
        gdiplus_ = std::make_unique<GdiPlus>();
        auto loadImage = gdiplus_->function<LoadImageFunction>("GdipLoadImageFromStream");
        stream_.attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(pictureBytes_.data()),
                                         static_cast<UINT>(pictureBytes_.size())));
        if (loadImage == nullptr || !stream_ || loadImage(stream_.get(), &image_) != 0) {
            // A non-null `image_` therefore means a decoded image with a live session, which draw
            // and the destructor rely on.
            image_ = nullptr;
        }
    }
}

void ProgressPicture::draw(HDC dc, const RECT& area, bool shorter, int dpi) {
    if (!loaded_) load();
    const int areaWidth = area.right - area.left;
    const int shorterBy = shorter ? scaledForDpi(kShorterBy, dpi) : 0;
    if (image_ != nullptr) {
        auto width = gdiplus_->function<ImageSizeFunction>("GdipGetImageWidth");
        auto height = gdiplus_->function<ImageSizeFunction>("GdipGetImageHeight");
        auto createGraphics = gdiplus_->function<CreateGraphicsFunction>("GdipCreateFromHDC");
        auto deleteGraphics = gdiplus_->function<DeleteGraphicsFunction>("GdipDeleteGraphics");
        UINT w = 0;
        UINT h = 0;
        void* graphics = nullptr;
        if (width && height && createGraphics && deleteGraphics && width(image_, &w) == 0 &&
            height(image_, &h) == 0 && createGraphics(dc, &graphics) == 0) {
            const int drawnWidth = scaledForDpi(static_cast<int>(w), dpi);
            // The whole image is squeezed into the lower height, whereas the program's own picture
            // below loses its bottom rows instead.
            const int drawnHeight = scaledForDpi(static_cast<int>(h), dpi) - shorterBy;
            const int x = shorter ? area.left + (areaWidth - drawnWidth) / 2 : area.left;
            const RECT to = {x, area.top, x + drawnWidth, area.top + drawnHeight};
            gdiplus_->drawScaled(graphics, image_, to);
            deleteGraphics(graphics);
        }
        return;
    }
    if (bitmapDpi_ != dpi) {
        bitmap_.reset(loadPngPicture(fallbackBitmap_, dpi));
        // Recorded even when loading failed, so the next attempt waits for another DPI; the
        // initial 0 makes the first draw load.
        bitmapDpi_ = dpi;
    }
    BITMAP info = {};
    if (!bitmap_ || GetObjectW(bitmap_.get(), sizeof info, &info) == 0) return;
    ScopedMemoryDc memory(dc);
    memory.select(bitmap_.get());
    const int drawnHeight = info.bmHeight - shorterBy;
    const int x = shorter ? area.left + (areaWidth - info.bmWidth) / 2 : area.left;
    // The bitmap already has its size for the DPI, so it is copied unscaled: at 144 DPI, 300 rows
    // less 23 (22.5 rounded) leave 277.
    BitBlt(dc, x, area.top, info.bmWidth, drawnHeight, memory.get(), 0, 0, SRCCOPY);
}

}  // namespace wizard
