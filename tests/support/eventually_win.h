// Bounded polling, so that a broken wait fails a test instead of hanging it.
#pragma once

#include <functional>

#include "foundation/win.h"

namespace testsupport {

// Upper bound for anything a test waits for; only reached when something is broken.
const DWORD kBoundMs = 10000;

// Polls `condition` every millisecond; false when it did not hold within `ms`.
inline bool eventually(const std::function<bool()>& condition, DWORD ms = kBoundMs) {
    const ULONGLONG deadline = GetTickCount64() + ms;
    while (!condition()) {
        if (GetTickCount64() > deadline) {
            return false;
        }
        Sleep(1);
    }
    return true;
}

}  // namespace testsupport
