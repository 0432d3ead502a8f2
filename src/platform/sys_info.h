// Questions about the machine: the Windows version (read once during static
// initialisation), 64-bit Windows and WOW64, and the standard folders.
#pragma once

#include <string>

namespace SysInfo {

// 0 older, 1 XP, 2 Vista, 3 7, 4 8, 5 8.1, 6 later.
int osLevel();
// The same ordinal for a version number (major.minor).
int osLevelOf(unsigned major, unsigned minor);

// Full path of the running executable; the buffer grows past 260 characters.
std::string getProcessModulePath();
// GetTempPathA without trailing separators.
std::string getTempDir();

// True when this build is a native 64-bit process (the 64-bit test twin); the
// 32-bit product never is. Every choice that depends on it asks here.
bool isNative64BitProcess();
// Tests of the twin flip this to take the 32-bit product's branch.
void setNative64BitProcessForTesting(bool native64);

}  // namespace SysInfo

// The user's low-integrity local application data folder (Vista and later), or
// the local application data folder before Vista; false when it cannot be found.
bool getLocalAppDataLowDir(char (&buffer)[260]);
