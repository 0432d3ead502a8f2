// Scoped owners of GDI objects: a font, brush or bitmap that the dialogs
// create is deleted when its owner ends or is given another one (the family
// of handle owners of scoped_handle_win.h); device contexts are released or
// deleted with what was selected into them put back. Stock objects are never
// owned.
#pragma once

#include "foundation/win.h"
#include "platform/scoped_handle_win.h"

namespace wizard {

using ScopedFont = ScopedGdiObject<HFONT>;
using ScopedBrush = ScopedGdiObject<HBRUSH>;
using ScopedBitmap = ScopedGdiObject<HBITMAP>;

// A device context of a window, released when the owner ends.
class ScopedWindowDc {
  public:
    explicit ScopedWindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
    ~ScopedWindowDc() {
        if (dc_ != nullptr) ReleaseDC(window_, dc_);
    }
    ScopedWindowDc(const ScopedWindowDc&) = delete;
    ScopedWindowDc& operator=(const ScopedWindowDc&) = delete;
    HDC get() const { return dc_; }

  private:
    HWND window_;
    HDC dc_;
};

// A memory device context, deleted when the owner ends; the object selected
// into it is put back first.
class ScopedMemoryDc {
  public:
    explicit ScopedMemoryDc(HDC compatible) : dc_(CreateCompatibleDC(compatible)) {}
    ~ScopedMemoryDc() {
        if (old_ != nullptr) SelectObject(dc_, old_);
        if (dc_ != nullptr) DeleteDC(dc_);
    }
    ScopedMemoryDc(const ScopedMemoryDc&) = delete;
    ScopedMemoryDc& operator=(const ScopedMemoryDc&) = delete;
    HDC get() const { return dc_; }
    void select(HGDIOBJ object) {
        HGDIOBJ previous = SelectObject(dc_, object);
        if (old_ == nullptr) old_ = previous;
    }

  private:
    HDC dc_;
    HGDIOBJ old_ = nullptr;
};

}  // namespace wizard
