// The one way our code includes the Windows headers. wingdi.h defines ERROR as a
// macro, which would collide with the log level of that name.
#pragma once

#include <windows.h>

#ifdef ERROR
#undef ERROR
#endif
