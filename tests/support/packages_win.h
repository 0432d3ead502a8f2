// Test helpers for the package checks: a scratch folder and the test packages
// that the build made beside the test program (packages\ and packages\plain\).
#pragma once

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "foundation/win.h"
#include "platform/sys_info.h"
#include "support/tampering_win.h"

#include <gtest/gtest.h>

inline std::string testPackagesDir() {
    const std::string self = SysInfo::getProcessModulePath();
    return self.substr(0, self.find_last_of('\\')) + "\\packages";
}

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline bool fileThere(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A fresh folder under the temporary folder, emptied and removed at the end.
class ScratchFolder {
  public:
    // In the temporary folder of the user's profile: the one where the
    // installer deletes the user's files (TEMP may point anywhere).
    ScratchFolder() {
        static int counter = 0;
        std::string folder = SysInfo::getUserProfileDir();
        for (const std::string& name : SysInfo::profileTempFolderNames()) {
            folder += "\\" + name;
            CreateDirectoryA(folder.c_str(), nullptr);
        }
        path_ = folder + "\\tds-pk-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(++counter);
        CreateDirectoryA(path_.c_str(), nullptr);
    }
    ~ScratchFolder() {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((path_ + "\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                DeleteFileA((path_ + "\\" + found.cFileName).c_str());
            } while (FindNextFileA(search, &found));
            FindClose(search);
        }
        RemoveDirectoryA(path_.c_str());
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "\\" + name; }
    // The names of the files in the folder, sorted, separated by spaces.
    std::string listing() const {
        std::string names;
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((path_ + "\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                    names += std::string(names.empty() ? "" : " ") + found.cFileName;
                }
            } while (FindNextFileA(search, &found));
            FindClose(search);
        }
        return names;
    }

  private:
    std::string path_;
};

// Expects every kind of tampering to fail on `path` and its content to stay `content`.
inline void expectUntouchable(const std::string& path, const std::string& content,
                              const ScratchFolder& folder) {
    const std::string other = folder.file("other.bin");
    for (const Tampering& t : kTampering) {
        writeBytes(other, "someone else's file");
        EXPECT_FALSE(t.attempt(path, other)) << t.what;
    }
    EXPECT_EQ(content, readBytes(path));
}
