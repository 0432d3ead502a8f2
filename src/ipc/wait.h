// Waiting on a Windows object, with the outcomes turned into exceptions, and
// the performance counter.
#pragma once

#include <cstdint>

#include "foundation/win.h"

namespace ipc {

// Waits until `handle` is signalled or `milliseconds` have passed (INFINITE for
// no limit). Returns WAIT_OBJECT_0 or WAIT_ABANDONED; a timeout throws
// TdsError<ipc::TimeoutExpiredError>, a failed wait TdsError<ipc::PlatformError>.
DWORD waitForSingleObject(HANDLE handle, DWORD milliseconds);

// QueryPerformanceCounter / QueryPerformanceFrequency; a failure throws
// TdsError<ipc::PlatformError>.
std::int64_t queryPerformanceCounter();
std::int64_t queryPerformanceFrequency();

}  // namespace ipc
