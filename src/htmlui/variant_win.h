// Variant owns one VARIANT and clears it when it goes; copies are deep.
#pragma once

#include "foundation/win.h"

#include <oaidl.h>
#include <oleauto.h>

namespace ui {

class Variant {
  public:
    Variant() { VariantInit(&value); }
    Variant(const Variant& other) {
        VariantInit(&value);
        VariantCopy(&value, const_cast<VARIANT*>(&other.value));
    }
    Variant& operator=(const Variant& other) {
        if (this != &other) {
            VariantCopy(&value, const_cast<VARIANT*>(&other.value));
        }
        return *this;
    }
    ~Variant() { VariantClear(&value); }

    VARIANT* get() { return &value; }
    const VARIANT& ref() const { return value; }

  private:
    VARIANT value;
};

}  // namespace ui
