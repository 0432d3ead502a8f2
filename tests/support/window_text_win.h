// The text of a window or control, as the tests of dialogs read it.
#pragma once

#include <string>

#include "foundation/win.h"

namespace testsupport {

inline std::wstring windowText(HWND window) {
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return text;
}

}  // namespace testsupport
