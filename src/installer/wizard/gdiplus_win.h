// GdiPlus is one started session of GDI+, loaded from the system folder (never
// from the search path) through its flat interface, and shut down and unloaded
// when the object ends. Callers look functions up by name; a missing library,
// function or failed start leaves the session without a module.
//
// A picture has its size at 96 DPI; on a display of more dots per inch it is
// drawn larger by the same factor as the text, from the picture drawn at the
// nearest size (png_picture_win.h), smoothed by GDI+ where it must be scaled.
#pragma once

#include "foundation/win.h"

namespace wizard {

// The dots per inch at which pictures have their own size.
const int kPictureDpi = 96;

// `pixels` of a picture at 96 DPI, at `dpi`.
inline int scaledForDpi(int pixels, int dpi) { return MulDiv(pixels, dpi, kPictureDpi); }

class GdiPlus {
  public:
    GdiPlus();
    ~GdiPlus();
    GdiPlus(const GdiPlus&) = delete;
    GdiPlus& operator=(const GdiPlus&) = delete;

    // The started library, or nullptr when GDI+ could not be loaded or started.
    HMODULE module() const { return token_ != 0 ? module_ : nullptr; }

    // The exported function `name` of the started library as `F`, or nullptr.
    template <class F>
    F function(const char* name) const {
        HMODULE started = module();
        return started == nullptr
                   ? nullptr
                   : reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(started, name)));
    }

    // Draws the whole of `image` (a GDI+ image of this session) into `to` on
    // `graphics` with high-quality bicubic interpolation; the border pixels
    // repeat beyond the edges so that the edges do not fade. False when a
    // function is missing or fails.
    bool drawScaled(void* graphics, void* image, const RECT& to) const;

  private:
    HMODULE module_ = nullptr;
    ULONG_PTR token_ = 0;
};

}  // namespace wizard
