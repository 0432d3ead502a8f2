// Message boxes with texts from the string table.
#pragma once

#include <string>

#include "foundation/win.h"

// The string-table text `id` of this program in the ANSI code page ("" after an
// ERROR record when missing).
std::string LoadResourceString(UINT id);

// A message box owned by no window.
int ShowMessage(const std::string& text, UINT captionId, UINT type);
