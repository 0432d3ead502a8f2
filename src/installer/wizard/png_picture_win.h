// The program's pictures are PNG files kept as RCDATA resources: a tenth of
// the size of the same pictures as bitmaps. loadPngPicture decodes one through
// GDI+ (loaded from the system folder) into a bitmap that the dialogs draw
// with GDI.
#pragma once

#include "foundation/win.h"

namespace wizard {

// Returns a new 32-bit DIB section holding the PNG resource `id` of the
// program, owned by the caller; nullptr when the resource is missing or does
// not decode (the dialogs then draw no picture).
HBITMAP loadPngPicture(UINT id);

}  // namespace wizard
