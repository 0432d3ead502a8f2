/*
 * Takes the handle from its owner before closing, so a failed close is not tried twice.
 */
#include "ipc/close_handle.h"

#include "foundation/tds_error.h"
#include "ipc/ipc_error.h"

namespace ipc {

void closeOrThrow(UniqueHandle& handle) {
    const HANDLE raw = handle.release();
    if (raw != nullptr && raw != INVALID_HANDLE_VALUE && !CloseHandle(raw)) {
        TDS_THROW(PlatformError());
    }
}

}  // namespace ipc
