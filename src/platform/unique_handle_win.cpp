/*
 * Swaps the owned handle, closing the old one before storing the new.
 */
#include "platform/unique_handle_win.h"

#include "platform/handle_closers_win.h"

void UniqueHandle::reset(HANDLE handle) {
    closeHANDLE(handle_);
    handle_ = handle;
}
