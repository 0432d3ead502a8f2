/*
 * Turns a Windows version into the level number and the identifier text, using only its arguments.
 * Both lookups go through namesOf and its one table, ordered from newest to oldest, so the level
 * and the name for a version come from the same row. A version below the last row has no row, and
 * each caller supplies its own fallback.
 */
#include "platform/sys_info.h"

namespace SysInfo {

namespace {

struct OsNames {
    int level;
    unsigned major, minor;  // the first version of the level
    const char* workstation;
    const char* server;
};

// Tested from the top; the first level whose version is reached wins. Level 6
// names itself by its version number.
const OsNames kOsNames[] = {
    {6, 6, 4, nullptr, nullptr},    {5, 6, 3, "win81", "win2012R2"},  {4, 6, 2, "win8", "win2012"},
    {3, 6, 1, "win7", "win2008R2"}, {2, 6, 0, "winvista", "winlong"}, {1, 5, 1, "winxp", "win2003"},
};

// The minor number counts only when the majors are equal: 10.0 reaches 6.4 although 0 is less than
// 4.
bool atLeast(unsigned major, unsigned minor, unsigned a, unsigned b) {
    return major > a || (major == a && minor >= b);
}

const OsNames* namesOf(unsigned major, unsigned minor) {
    for (const OsNames& names : kOsNames) {
        if (atLeast(major, minor, names.major, names.minor)) {
            return &names;
        }
    }
    return nullptr;
}

const unsigned kWorkstation = 1;

}  // namespace

int osLevelOf(unsigned major, unsigned minor) {
    const OsNames* names = namesOf(major, minor);
    return names != nullptr ? names->level : 0;
}

std::string osIdOf(const OsVersion& version) {
    const OsNames* names = namesOf(version.major, version.minor);
    std::string id;
    if (names == nullptr) {
        id = "win32";
    } else if (names->workstation == nullptr) {
        // Taken from the version passed in, not from the row: 10.0 matches the 6.4 row and still
        // gives "10.0", for workstation and server alike.
        id = std::to_string(version.major) + "." + std::to_string(version.minor);
    } else {
        id = version.productType == kWorkstation ? names->workstation : names->server;
    }
    if (version.servicePackMajor != 0) {
        id += "-sp" + std::to_string(version.servicePackMajor);
    }
    return id;
}

std::string archNameOf(bool is64BitOs) { return is64BitOs ? "amd64" : "i586"; }

}  // namespace SysInfo
