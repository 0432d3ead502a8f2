/*
 * Closes handles of several kinds without throwing, which makes the functions usable in
 * destructors. Each one skips the values that mean "no handle" and passes a failed close to
 * logFailedClose.
 */
#include "platform/handle_closers_win.h"

#include <wininet.h>

#include "foundation/error_text.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"

namespace {

void logFailedClose(const char* call, const void* handle, unsigned long code) noexcept {
    try {
        LOG_ERROR(failedCallText(tstrings::format("%s(%p)", call, handle), code));
    } catch (...) {
        // A closer never throws, not even for a record it cannot build.
    }
}

}  // namespace

void closeHANDLE(HANDLE handle) noexcept {
    // Both values occur: CreateFile reports failure with INVALID_HANDLE_VALUE, CreateEvent with
    // null.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return;
    }
    if (!CloseHandle(handle)) {
        logFailedClose("CloseHandle", handle, GetLastError());
    }
}

void closeInternetHandle(void* handle) noexcept {
    if (handle == nullptr) {
        return;
    }
    if (!InternetCloseHandle(static_cast<HINTERNET>(handle))) {
        logFailedClose("InternetCloseHandle", handle, GetLastError());
    }
}

void closeRegHandle(HKEY key) noexcept {
    if (key == nullptr) {
        return;
    }
    // Registry calls return their error code instead of setting the last error.
    const LONG result = RegCloseKey(key);
    if (result != ERROR_SUCCESS) {
        logFailedClose("RegCloseKey", key, static_cast<unsigned long>(result));
    }
}

void closeFindHandle(HANDLE search) noexcept {
    if (search == nullptr || search == INVALID_HANDLE_VALUE) {
        return;
    }
    // Search handles need FindClose; CloseHandle is not meant for them.
    if (!FindClose(search)) {
        logFailedClose("FindClose", search, GetLastError());
    }
}

void closeGdiObject(HGDIOBJ object) noexcept {
    if (object == nullptr) {
        return;
    }
    // Fails, for example, while the object is still selected into a device context.
    if (!DeleteObject(object)) {
        logFailedClose("DeleteObject", object, GetLastError());
    }
}
