/*
 * Wraps three Windows calls so that a failure or timeout reaches the caller as an exception, not a
 * return value to check.
 */
#include "ipc/wait.h"

#include "foundation/tds_error.h"
#include "ipc/ipc_error.h"

namespace ipc {

DWORD waitForSingleObject(HANDLE handle, DWORD milliseconds) {
    const DWORD result = WaitForSingleObject(handle, milliseconds);
    if (result == WAIT_FAILED) {
        TDS_THROW(PlatformError());
    }
    if (result == WAIT_TIMEOUT) {
        TDS_THROW(TimeoutExpiredError());
    }
    return result;
}

std::int64_t queryPerformanceCounter() {
    LARGE_INTEGER count;
    if (!QueryPerformanceCounter(&count)) {
        TDS_THROW(PlatformError());
    }
    return count.QuadPart;
}

// Counts per second, the divisor for counter differences: at 10,000,000, a difference of 50,000 is
// 5 ms.
std::int64_t queryPerformanceFrequency() {
    LARGE_INTEGER frequency;
    if (!QueryPerformanceFrequency(&frequency)) {
        TDS_THROW(PlatformError());
    }
    return frequency.QuadPart;
}

}  // namespace ipc
