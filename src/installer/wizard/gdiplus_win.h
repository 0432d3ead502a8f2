// GdiPlus is one started session of GDI+, loaded from the system folder (never
// from the search path) through its flat interface, and shut down and unloaded
// when the object ends. Callers look functions up by name; a missing library,
// function or failed start leaves the session without a module.
#pragma once

#include "foundation/win.h"

namespace wizard {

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

  private:
    HMODULE module_ = nullptr;
    ULONG_PTR token_ = 0;
};

}  // namespace wizard
