// Message boxes with texts from the string table, shown with the wide
// functions so that every UI language reads right whatever the system's code
// page is.
#pragma once

#include <string>

#include "foundation/win.h"

// The string-table text `id` of this program in the ANSI code page ("" after an
// ERROR record when missing).
std::string LoadResourceString(UINT id);

// The string-table text `id` in the UI language ("" after an ERROR record when
// missing).
std::wstring LoadResourceText(UINT id);

// Text `id` formatted printf-style (wide: %s takes a wide string).
std::wstring FormatResourceText(UINT id, ...);

// A message box over `owner` (may be null) with caption string `captionId`.
int ShowMessage(const std::wstring& text, UINT captionId, UINT type, HWND owner = nullptr);
// The same for a text in the ANSI code page.
int ShowMessage(const std::string& text, UINT captionId, UINT type, HWND owner = nullptr);
