// The program's pictures are PNG files kept as RCDATA resources: a tenth of
// the size of the same pictures as bitmaps. Each is drawn at 100, 150 and
// 200 % of its size at 96 DPI (scripts/make_artwork). loadPngPicture decodes
// the one nearest to a display's DPI through GDI+ (loaded from the system
// folder) into a bitmap that the dialogs draw with GDI.
#pragma once

#include "foundation/win.h"

#include "installer/wizard/gdiplus_win.h"

namespace wizard {

// Returns a new 32-bit DIB section holding picture `id` (its 100 % resource id)
// at its size for `dpi`, owned by the caller; nullptr when the resource is
// missing or does not decode (the dialogs then draw no picture). The picture
// drawn nearest to the DPI is decoded (nearestPictureScale); only where the DPI
// lies between its sizes is it scaled, with high-quality bicubic interpolation.
HBITMAP loadPngPicture(UINT id, int dpi = kPictureDpi);

// The resource of picture `id` drawn at `scale` per cent (100, 150 or 200);
// `id` itself for a picture drawn at one size only.
UINT pictureResource(UINT id, int scale);

// Decodes PNG resource `resourceId` at its own size, unscaled, or nullptr.
HBITMAP decodePngResource(UINT resourceId);

}  // namespace wizard
