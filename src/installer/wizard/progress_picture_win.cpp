#include "installer/wizard/progress_picture_win.h"

#include "foundation/logger.h"
#include "installer/flow/messages_win.h"
#include "installer/wizard/gdiplus_win.h"
#include "installer/wizard/png_picture_win.h"

namespace wizard {
namespace {

const int kShorterBy = 15;
const int kPictureDpi = 96;  // the pictures' pixels are for this DPI
const int kHighQualityBicubic = 7;  // GDI+ InterpolationModeHighQualityBicubic

// The flat GDI+ functions used here.
typedef int(WINAPI* LoadImageFunction)(const wchar_t*, void**);
typedef int(WINAPI* DisposeImageFunction)(void*);
typedef int(WINAPI* ImageSizeFunction)(void*, UINT*);
typedef int(WINAPI* CreateGraphicsFunction)(HDC, void**);
typedef int(WINAPI* DeleteGraphicsFunction)(void*);
typedef int(WINAPI* InterpolationFunction)(void*, int);
typedef int(WINAPI* DrawImageFunction)(void*, void*, INT, INT, INT, INT);

}  // namespace

ProgressPicture::ProgressPicture(const std::string& path, UINT fallbackBitmap)
    : path_(path), fallbackBitmap_(fallbackBitmap) {}

ProgressPicture::~ProgressPicture() {
    if (image_ == nullptr) return;
    if (auto dispose = gdiplus_->function<DisposeImageFunction>("GdipDisposeImage"))
        dispose(image_);
}

void ProgressPicture::load() {
    loaded_ = true;
    if (!path_.empty() && GetFileAttributesA(path_.c_str()) != INVALID_FILE_ATTRIBUTES) {
        gdiplus_ = std::make_unique<GdiPlus>();
        auto loadImage = gdiplus_->function<LoadImageFunction>("GdipLoadImageFromFile");
        if (loadImage == nullptr || loadImage(AnsiToWide(path_).c_str(), &image_) != 0) {
            image_ = nullptr;
        }
    }
    if (image_ == nullptr) {
        bitmap_.reset(loadPngPicture(fallbackBitmap_));
    }
}

void ProgressPicture::draw(HDC dc, const RECT& area, bool shorter, int dpi) {
    if (!loaded_) load();
    const int areaWidth = area.right - area.left;
    const auto scaled = [dpi](int pixels) { return MulDiv(pixels, dpi, kPictureDpi); };
    if (image_ != nullptr) {
        auto width = gdiplus_->function<ImageSizeFunction>("GdipGetImageWidth");
        auto height = gdiplus_->function<ImageSizeFunction>("GdipGetImageHeight");
        auto createGraphics = gdiplus_->function<CreateGraphicsFunction>("GdipCreateFromHDC");
        auto deleteGraphics = gdiplus_->function<DeleteGraphicsFunction>("GdipDeleteGraphics");
        auto drawImage = gdiplus_->function<DrawImageFunction>("GdipDrawImageRectI");
        UINT w = 0;
        UINT h = 0;
        void* graphics = nullptr;
        if (width && height && createGraphics && deleteGraphics && drawImage &&
            width(image_, &w) == 0 && height(image_, &h) == 0 &&
            createGraphics(dc, &graphics) == 0) {
            const int drawnWidth = scaled(static_cast<int>(w));
            const int drawnHeight = scaled(shorter ? static_cast<int>(h) - kShorterBy
                                                   : static_cast<int>(h));
            const int x = shorter ? area.left + (areaWidth - drawnWidth) / 2 : area.left;
            if (auto smoothing =
                    gdiplus_->function<InterpolationFunction>("GdipSetInterpolationMode")) {
                smoothing(graphics, kHighQualityBicubic);
            }
            drawImage(graphics, image_, x, area.top, drawnWidth, drawnHeight);
            deleteGraphics(graphics);
        }
        return;
    }
    BITMAP info = {};
    if (!bitmap_ || GetObjectW(bitmap_.get(), sizeof info, &info) == 0) return;
    ScopedMemoryDc memory(dc);
    memory.select(bitmap_.get());
    const int sourceHeight = shorter ? info.bmHeight - kShorterBy : info.bmHeight;
    const int drawnWidth = scaled(info.bmWidth);
    const int x = shorter ? area.left + (areaWidth - drawnWidth) / 2 : area.left;
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchBlt(dc, x, area.top, drawnWidth, scaled(sourceHeight), memory.get(), 0, 0,
               info.bmWidth, sourceHeight, SRCCOPY);
}

}  // namespace wizard
