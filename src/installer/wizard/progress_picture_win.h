// ProgressPicture is the picture of the progress dialog: the promotional
// picture that the download fetched, drawn through GDI+ (loaded from the
// system folder), or the program's own picture (a PNG resource) when the
// fetched picture is missing. The picture is loaded when first drawn and kept until the end
// (the program's own picture is scaled again when the DPI changes).
// The fetched picture is decoded only from the bytes whose digest the download
// accepted, kept in memory: its file lies in a folder the user can write.
#pragma once

#include "foundation/win.h"

#include <memory>
#include <string>

#include "installer/wizard/gdiplus_win.h"
#include "installer/wizard/scoped_gdi_win.h"
#include "platform/com_ptr_win.h"

struct IStream;

namespace wizard {

// The promotional picture as the download accepted it (empty: none).
void setAcceptedPromoPicture(std::string bytes);
const std::string& acceptedPromoPicture();

class ProgressPicture {
  public:
    // `pictureBytes`: the accepted picture (may be empty); `fallbackBitmap`:
    // the PNG resource drawn instead.
    ProgressPicture(const std::string& pictureBytes, UINT fallbackBitmap);
    ~ProgressPicture();
    ProgressPicture(const ProgressPicture&) = delete;
    ProgressPicture& operator=(const ProgressPicture&) = delete;

    // Draws the picture from the top of `area` at its own size scaled for
    // `dpi`; `shorter` draws it 15 pixels (at 96 DPI) shorter and centred
    // across `area`.
    void draw(HDC dc, const RECT& area, bool shorter, int dpi);

  private:
    void load();

    std::string pictureBytes_;
    UINT fallbackBitmap_;
    bool loaded_ = false;
    std::unique_ptr<GdiPlus> gdiplus_;  // started only for a fetched picture
    ComPtr<IStream> stream_;            // the picture's bytes, read by GDI+ while `image_` lives
    void* image_ = nullptr;             // a GDI+ image of `gdiplus_`
    ScopedBitmap bitmap_;
    int bitmapDpi_ = 0;
};

}  // namespace wizard
