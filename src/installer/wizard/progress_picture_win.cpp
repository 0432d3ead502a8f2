#include "installer/wizard/progress_picture_win.h"

#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "installer/wizard/png_picture_win.h"

namespace wizard {
namespace {

const int kShorterBy = 15;

// The flat GDI+ interface, looked up by name.
struct StartupInput {
    UINT32 version = 1;
    void* debugEventCallback = nullptr;
    BOOL suppressBackgroundThread = FALSE;
    BOOL suppressExternalCodecs = FALSE;
};
typedef int(WINAPI* StartupFunction)(ULONG_PTR*, const StartupInput*, void*);
typedef void(WINAPI* ShutdownFunction)(ULONG_PTR);
typedef int(WINAPI* LoadImageFunction)(const wchar_t*, void**);
typedef int(WINAPI* DisposeImageFunction)(void*);
typedef int(WINAPI* ImageSizeFunction)(void*, UINT*);
typedef int(WINAPI* CreateGraphicsFunction)(HDC, void**);
typedef int(WINAPI* DeleteGraphicsFunction)(void*);
typedef int(WINAPI* DrawImageFunction)(void*, void*, INT, INT, INT, INT);

template <class F>
F lookUp(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

ProgressPicture::ProgressPicture(const std::string& path, UINT fallbackBitmap)
    : path_(path), fallbackBitmap_(fallbackBitmap) {}

ProgressPicture::~ProgressPicture() {
    if (gdiplus_ == nullptr) return;
    if (image_ != nullptr) {
        if (auto dispose = lookUp<DisposeImageFunction>(gdiplus_, "GdipDisposeImage"))
            dispose(image_);
    }
    if (token_ != 0) {
        if (auto shutdown = lookUp<ShutdownFunction>(gdiplus_, "GdiplusShutdown")) shutdown(token_);
    }
    FreeLibrary(gdiplus_);
}

void ProgressPicture::load() {
    loaded_ = true;
    wchar_t system[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (!path_.empty() && GetFileAttributesA(path_.c_str()) != INVALID_FILE_ATTRIBUTES &&
        length > 0 && length < MAX_PATH) {
        // Never from the search path.
        gdiplus_ = LoadLibraryW((std::wstring(system) + L"\\gdiplus.dll").c_str());
    }
    if (gdiplus_ != nullptr) {
        auto startup = lookUp<StartupFunction>(gdiplus_, "GdiplusStartup");
        auto loadImage = lookUp<LoadImageFunction>(gdiplus_, "GdipLoadImageFromFile");
        StartupInput input;
        if (startup != nullptr && loadImage != nullptr && startup(&token_, &input, nullptr) == 0 &&
            loadImage(tstrings::toUtf16(path_).c_str(), &image_) != 0) {
            image_ = nullptr;
        }
    }
    if (image_ == nullptr) {
        bitmap_.reset(loadPngPicture(fallbackBitmap_));
    }
}

void ProgressPicture::draw(HDC dc, const RECT& area, bool shorter) {
    if (!loaded_) load();
    const int areaWidth = area.right - area.left;
    if (image_ != nullptr) {
        auto width = lookUp<ImageSizeFunction>(gdiplus_, "GdipGetImageWidth");
        auto height = lookUp<ImageSizeFunction>(gdiplus_, "GdipGetImageHeight");
        auto createGraphics = lookUp<CreateGraphicsFunction>(gdiplus_, "GdipCreateFromHDC");
        auto deleteGraphics = lookUp<DeleteGraphicsFunction>(gdiplus_, "GdipDeleteGraphics");
        auto drawImage = lookUp<DrawImageFunction>(gdiplus_, "GdipDrawImageRectI");
        UINT w = 0;
        UINT h = 0;
        void* graphics = nullptr;
        if (width && height && createGraphics && deleteGraphics && drawImage &&
            width(image_, &w) == 0 && height(image_, &h) == 0 &&
            createGraphics(dc, &graphics) == 0) {
            const int drawnHeight =
                shorter ? static_cast<int>(h) - kShorterBy : static_cast<int>(h);
            const int x = shorter ? area.left + (areaWidth - static_cast<int>(w)) / 2 : area.left;
            drawImage(graphics, image_, x, area.top, static_cast<int>(w), drawnHeight);
            deleteGraphics(graphics);
        }
        return;
    }
    BITMAP info = {};
    if (!bitmap_ || GetObjectW(bitmap_.get(), sizeof info, &info) == 0) return;
    ScopedMemoryDc memory(dc);
    memory.select(bitmap_.get());
    const int drawnHeight = shorter ? info.bmHeight - kShorterBy : info.bmHeight;
    const int x = shorter ? area.left + (areaWidth - info.bmWidth) / 2 : area.left;
    BitBlt(dc, x, area.top, info.bmWidth, drawnHeight, memory.get(), 0, 0, SRCCOPY);
}

}  // namespace wizard
