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

// The same while dispatching this thread's messages, for a window that this
// thread owns and must keep answering.
inline bool eventuallyDispatching(const std::function<bool()>& condition, DWORD ms = kBoundMs) {
    const ULONGLONG deadline = GetTickCount64() + ms;
    while (!condition()) {
        if (GetTickCount64() > deadline) return false;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    return true;
}

}  // namespace testsupport
