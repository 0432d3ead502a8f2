// Scoped owners of GDI objects: a font, brush or bitmap that the dialogs
// create is deleted when its owner ends or is given another one. Stock
// objects are never owned.
#pragma once

#include "foundation/win.h"

namespace wizard {

template <class T>
class ScopedGdiObject {
  public:
    ScopedGdiObject() = default;
    explicit ScopedGdiObject(T object) : object_(object) {}
    ~ScopedGdiObject() { reset(); }
    ScopedGdiObject(const ScopedGdiObject&) = delete;
    ScopedGdiObject& operator=(const ScopedGdiObject&) = delete;

    T get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // Gives the object up without deleting it.
    T release() {
        T object = object_;
        object_ = nullptr;
        return object;
    }
    // Deletes the object held (if any) and holds `object` instead.
    void reset(T object = nullptr) {
        if (object_ != nullptr && object_ != object) DeleteObject(object_);
        object_ = object;
    }

  private:
    T object_ = nullptr;
};

typedef ScopedGdiObject<HFONT> ScopedFont;
typedef ScopedGdiObject<HBRUSH> ScopedBrush;
typedef ScopedGdiObject<HBITMAP> ScopedBitmap;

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
