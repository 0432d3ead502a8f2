// Appends a record to a file that several test doubles write at once (browser
// doubles, the shell double, programs the installer starts). Each record is
// written whole at the file's end by one call on a handle opened for
// appending only, so two writers never land on the same offset, as they can
// with a C runtime "ab" stream (which seeks to the end, then writes).
#pragma once

#include <string>

#include "foundation/win.h"

namespace testsupport {

inline void appendRecord(const std::string& path, const std::string& text) {
    const HANDLE file =
        CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

}  // namespace testsupport
