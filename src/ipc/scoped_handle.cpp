/*
 * Closes an owned handle once: release() empties the object, and close() and move assignment build
 * on it to pass the handle on. A failed CloseHandle throws from close() but is logged by the
 * destructor.
 */
#include "ipc/scoped_handle.h"

#include <sstream>

#include "foundation/error_text.h"
#include "foundation/logger.h"
#include "foundation/tds_error.h"
#include "ipc/ipc_error.h"

namespace ipc {

ScopedHandle::~ScopedHandle() {
    if (valid() && !CloseHandle(handle_)) {
        // Saved first, since the stream work below may overwrite the thread's last error.
        const DWORD code = GetLastError();
        try {
            std::ostringstream call;
            call << "CloseHandle(" << handle_ << ")";
            LOG_ERROR(failedCallText(call.str(), code));
        } catch (...) {
        }
    }
}

ScopedHandle& ScopedHandle::operator=(ScopedHandle&& other) noexcept {
    // A self-move would otherwise keep the handle that old closes at the end of this block.
    if (this != &other) {
        ScopedHandle old(handle_);
        handle_ = other.release();
    }
    return *this;
}

HANDLE ScopedHandle::release() noexcept {
    const HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
}

void ScopedHandle::close() {
    const HANDLE handle = release();
    if ((handle != nullptr && handle != INVALID_HANDLE_VALUE) && !CloseHandle(handle)) {
        TDS_THROW(PlatformError());
    }
}

}  // namespace ipc
