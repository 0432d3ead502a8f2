// UniqueHandle: the owner of a Windows kernel handle, which it closes once.
// Null and INVALID_HANDLE_VALUE both mean "no handle". One of the family of
// handle owners in scoped_handle_win.h.
#pragma once

#include "platform/scoped_handle_win.h"
