#include "platform/unique_handle_win.h"

#include "foundation/error_text.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"

void UniqueHandle::reset(HANDLE handle) {
    if (valid() && !CloseHandle(handle_)) {
        LOG_ERROR(failedCallText("CloseHandle(" + tstrings::format("%p", handle_) + ")", GetLastError()));
    }
    handle_ = handle;
}
