// ProgressPicture is the picture of the progress dialog: the promotional
// picture that the download fetched, drawn through GDI+ (loaded from the
// system folder), or the program's own picture (a PNG resource) when the
// fetched picture is missing. The picture is loaded when first drawn and kept until the end.
#pragma once

#include "foundation/win.h"

#include <memory>
#include <string>

#include "installer/wizard/gdiplus_win.h"
#include "installer/wizard/scoped_gdi_win.h"

namespace wizard {

class ProgressPicture {
  public:
    // `path`: the picture file (may be missing); `fallbackBitmap`: the PNG
    // resource drawn instead.
    ProgressPicture(const std::string& path, UINT fallbackBitmap);
    ~ProgressPicture();
    ProgressPicture(const ProgressPicture&) = delete;
    ProgressPicture& operator=(const ProgressPicture&) = delete;

    // Draws the picture at its natural size from the top of `area`; `shorter`
    // draws it 15 pixels shorter and centred across `area`.
    // The picture is made for 96 DPI and drawn scaled to `dpi` with smoothing.
    void draw(HDC dc, const RECT& area, bool shorter, int dpi);

  private:
    void load();

    std::string path_;
    UINT fallbackBitmap_;
    bool loaded_ = false;
    std::unique_ptr<GdiPlus> gdiplus_;  // started only for a fetched picture
    void* image_ = nullptr;             // a GDI+ image of `gdiplus_`
    ScopedBitmap bitmap_;
};

}  // namespace wizard
