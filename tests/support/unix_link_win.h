// Links as any program of the user could plant them, for tests of files that
// must be reached through none. Under Wine, Windows code cannot make a link
// (CreateSymbolicLinkW reports success and makes none), but Wine runs a Unix
// program it is given and follows Unix links like real folders and files:
// plantUnixLink makes one with the system's "ln", removeUnixLink takes it away.
#pragma once

#include <string>

#include "foundation/win.h"

namespace testsupport {

// The Unix path of a Windows path (Wine only); empty elsewhere.
inline std::string unixPathOf(const std::string& path) {
    typedef char* CDECL UnixFileNameFn(LPCWSTR);
    const auto call = reinterpret_cast<UnixFileNameFn*>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (call == nullptr) return std::string();
    const std::wstring wide(path.begin(), path.end());
    char* unix = call(wide.c_str());
    if (unix == nullptr) return std::string();
    const std::string result(unix);
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

// Runs the Unix program `program` with `commandLine` and waits until `path`
// exists (or, with `appears` false, no longer does); false when it did not.
inline bool runUnix(const std::string& program, std::string commandLine, const std::string& path,
                    bool appears) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    const std::string windowsProgram = "Z:" + program;
    if (!CreateProcessA(windowsProgram.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &process)) {
        return false;
    }
    // A Unix program's handle cannot be waited for under Wine: wait for its work.
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    for (int waited = 0; waited < 10000; waited += 20) {
        const bool there = GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (there == appears) return true;
        Sleep(20);
    }
    return false;
}

// Makes `link` a Unix symbolic link to `target`, which must exist; false where
// that cannot be done (not Wine, no "ln").
inline bool plantUnixLink(const std::string& target, const std::string& link) {
    const std::string unixTarget = unixPathOf(target);
    const std::string unixLink = unixPathOf(link);
    if (unixTarget.empty() || unixLink.empty()) return false;
    return runUnix("/bin/ln", "ln -s \"" + unixTarget + "\" \"" + unixLink + "\"", link, true);
}

// Takes away a link that plantUnixLink made (Wine's own deletion would delete
// what it leads to).
inline bool removeUnixLink(const std::string& link) {
    const std::string unixLink = unixPathOf(link);
    if (unixLink.empty()) return false;
    return runUnix("/bin/rm", "rm \"" + unixLink + "\"", link, false);
}

}  // namespace testsupport
