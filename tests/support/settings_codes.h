// The code of the settings exception that a call throws.
#pragma once

#include "settings/settings_exception.h"

namespace testsupport {

// 0 when `f` throws nothing.
template <class F>
int codeOf(F f) {
    try {
        f();
    } catch (const settings::Exception& e) {
        return e.code();
    }
    return 0;
}

}  // namespace testsupport
