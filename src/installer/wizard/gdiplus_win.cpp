/*
 * Loads gdiplus.dll at run time and draws scaled images through its flat functions, found by name.
 * The constructor starts the library and keeps its token, the destructor shuts it down, and
 * drawScaled draws between the two.
 */
#include "installer/wizard/gdiplus_win.h"

#include "platform/dll_win.h"

namespace wizard {
namespace {

// Passed to GdiplusStartup by address, so the order and sizes of the fields must match the
// library's own structure.
struct StartupInput {
    UINT32 version = 1;
    void* debugEventCallback = nullptr;
    BOOL suppressBackgroundThread = FALSE;
    BOOL suppressExternalCodecs = FALSE;
};
// The int results are GDI+ status codes, where 0 means success.
typedef int(WINAPI* StartupFunction)(ULONG_PTR*, const StartupInput*, void*);
typedef void(WINAPI* ShutdownFunction)(ULONG_PTR);
typedef int(WINAPI* ImageSizeFunction)(void*, UINT*);
typedef int(WINAPI* SetModeFunction)(void*, int);
typedef int(WINAPI* CreateAttributesFunction)(void**);
typedef int(WINAPI* DisposeAttributesFunction)(void*);
typedef int(WINAPI* SetWrapModeFunction)(void*, int, DWORD, BOOL);
typedef int(WINAPI* DrawImageRectRectFunction)(void*, void*, INT, INT, INT, INT, INT, INT, INT, INT,
                                               int, void*, void*, void*);

const int kInterpolationHighQualityBicubic = 7;
const int kPixelOffsetHighQuality = 2;
const int kWrapTileFlipXY = 3;
const int kUnitPixel = 2;

}  // namespace

GdiPlus::GdiPlus() {
    module_ = TRE_System_LoadLibrary("gdiplus.dll");
    if (module_ == nullptr) return;
    auto startup = reinterpret_cast<StartupFunction>(
        reinterpret_cast<void*>(GetProcAddress(module_, "GdiplusStartup")));
    StartupInput input;
    // Token 0 stands for a library that did not start. The output argument may be null because the
    // background thread is not suppressed.
    if (startup == nullptr || startup(&token_, &input, nullptr) != 0) token_ = 0;
}

GdiPlus::~GdiPlus() {
    // Shutdown comes before FreeLibrary because its code lives in the module.
    if (auto shutdown = function<ShutdownFunction>("GdiplusShutdown")) shutdown(token_);
    if (module_ != nullptr) FreeLibrary(module_);
}

bool GdiPlus::drawScaled(void* graphics, void* image, const RECT& to) const {
    auto width = function<ImageSizeFunction>("GdipGetImageWidth");
    auto height = function<ImageSizeFunction>("GdipGetImageHeight");
    auto setInterpolation = function<SetModeFunction>("GdipSetInterpolationMode");
    auto setPixelOffset = function<SetModeFunction>("GdipSetPixelOffsetMode");
    auto createAttributes = function<CreateAttributesFunction>("GdipCreateImageAttributes");
    auto disposeAttributes = function<DisposeAttributesFunction>("GdipDisposeImageAttributes");
    auto setWrapMode = function<SetWrapModeFunction>("GdipSetImageAttributesWrapMode");
    auto drawImage = function<DrawImageRectRectFunction>("GdipDrawImageRectRectI");
    UINT w = 0;
    UINT h = 0;
    void* attributes = nullptr;
    // The functions are checked before the first is called, and the attributes are created last,
    // so a failure leaves nothing to free.
    if (width == nullptr || height == nullptr || setInterpolation == nullptr ||
        setPixelOffset == nullptr || createAttributes == nullptr || disposeAttributes == nullptr ||
        setWrapMode == nullptr || drawImage == nullptr || width(image, &w) != 0 ||
        height(image, &h) != 0 || createAttributes(&attributes) != 0) {
        return false;
    }
    setInterpolation(graphics, kInterpolationHighQualityBicubic);
    setPixelOffset(graphics, kPixelOffsetHighQuality);
    // Bicubic scaling reads beyond the image's edge; mirrored tiles supply pixels there, where the
    // borders would otherwise blend with transparency.
    setWrapMode(attributes, kWrapTileFlipXY, 0, FALSE);
    // Stretches the whole image over the rectangle: left 10, right 110, top 20 and bottom 70 give
    // 100 by 50 pixels, whatever its proportions.
    const bool drawn = drawImage(graphics, image, to.left, to.top, to.right - to.left,
                                 to.bottom - to.top, 0, 0, static_cast<INT>(w), static_cast<INT>(h),
                                 kUnitPixel, attributes, nullptr, nullptr) == 0;
    disposeAttributes(attributes);
    return drawn;
}

}  // namespace wizard
