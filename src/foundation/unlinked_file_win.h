// Files that the elevated installer writes in the user's own folders, where any
// program of that user can put a link or junction in place of a file or folder.
#pragma once

#include <string>

#include "foundation/win.h"

// The path Windows gives for an open file or folder (GetFinalPathNameByHandleW:
// long names, links resolved, "\\?\" form); empty where Windows has no such
// call (XP) or it fails.
std::wstring finalPathOf(HANDLE object);

enum class AppendOpen { opened, failed, refused };

// Opens the file `path` for appending only (created when missing) with
// `share`, through no link: neither the file nor its folder may be a reparse
// point, the file may have no second name, and the final path of what was
// opened must be `path` with its folder's long names (case aside). `failed`
// leaves the error in GetLastError; `refused` says why in `why`, with nothing
// written or kept open.
AppendOpen openForAppendThroughNoLink(const std::wstring& path, DWORD share, HANDLE& file,
                                      std::string& why);
