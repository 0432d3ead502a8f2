// Closers for Windows handles that cannot throw: they skip "no handle" values,
// close the rest and log a failure at ERROR ("<call> failed with ...").
#pragma once

#include "foundation/win.h"

// Skips null and INVALID_HANDLE_VALUE.
void closeHANDLE(HANDLE handle) noexcept;
// A WinINet handle (HINTERNET); skips null.
void closeInternetHandle(void* handle) noexcept;
// Skips null.
void closeRegHandle(HKEY key) noexcept;
// A search of FindFirstFile; skips null and INVALID_HANDLE_VALUE.
void closeFindHandle(HANDLE search) noexcept;
// A GDI object (font, brush, bitmap); skips null.
void closeGdiObject(HGDIOBJ object) noexcept;
