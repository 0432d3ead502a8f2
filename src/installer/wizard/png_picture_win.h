// The program's pictures are PNG files kept as RCDATA resources: a tenth of
// the size of the same pictures as bitmaps. loadPngPicture decodes one through
// GDI+ (loaded from the system folder) into a bitmap that the dialogs draw
// with GDI, at the size that suits the window's dots per inch.
#pragma once

#include "foundation/win.h"

#include "installer/wizard/gdiplus_win.h"

namespace wizard {

// Returns a new 32-bit DIB section holding the PNG resource `id` of the
// program, owned by the caller; nullptr when the resource is missing or does
// not decode (the dialogs then draw no picture). At a `dpi` other than 96 the
// picture is scaled by dpi / 96 with high-quality bicubic interpolation.
HBITMAP loadPngPicture(UINT id, int dpi = kPictureDpi);

}  // namespace wizard
