// What a program that may write a folder could try on a file that the
// installer holds there: each attempt is true when it changed the file.
// Shared by the package tests and the tamper.exe fixture.
#pragma once

#include <string>

#include "foundation/win.h"
#include "platform/scoped_handle_win.h"

// `other` names an existing file of the tamperer's: the replacement, and the
// name (plus ".moved") that a renamed file would take.
struct Tampering {
    const char* what;
    bool (*attempt)(const std::string& path, const std::string& other);
};

inline const Tampering kTampering[] = {
    {"open for writing",
     [](const std::string& path, const std::string&) {
         UniqueHandle h(CreateFileA(path.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
         return h.valid();
     }},
    {"delete", [](const std::string& path,
                  const std::string&) { return DeleteFileA(path.c_str()) != FALSE; }},
    {"rename away",
     [](const std::string& path, const std::string& other) {
         return MoveFileA(path.c_str(), (other + ".moved").c_str()) != FALSE;
     }},
    {"replace by another file",
     [](const std::string& path, const std::string& other) {
         return MoveFileExA(other.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
     }},
};
