// Handles of this layer are owned by UniqueHandle; where a failed close must be
// reported to the caller (a mutex or an event being destroyed), it is closed here.
#pragma once

#include "platform/scoped_handle_win.h"

namespace ipc {

// Closes the handle now; a failed CloseHandle throws TdsError<ipc::PlatformError>.
// `handle` is empty afterwards in either case.
void closeOrThrow(UniqueHandle& handle);

}  // namespace ipc
