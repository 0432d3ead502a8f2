// Questions about the machine: the Windows version (read once during static
// initialisation), 64-bit Windows and WOW64, and the standard folders.
//
// The version tables are portable (osLevelOf, osIdOf, archNameOf) so that they
// can be tested with any version; the rest asks Windows.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace SysInfo {

// The fields of the Windows version record that the installer uses.
struct OsVersion {
    unsigned major;
    unsigned minor;
    unsigned servicePackMajor;
    unsigned productType;  // 1 workstation; anything else is a server or domain controller
};

// 0 older, 1 XP, 2 Vista, 3 7, 4 8, 5 8.1, 6 later.
int osLevelOf(unsigned major, unsigned minor);
// "win7", "win2008R2-sp1", "10.0", ...: the identifier that metrics and downloads carry.
std::string osIdOf(const OsVersion& version);
// "amd64" on 64-bit Windows, else "i586".
std::string archNameOf(bool is64BitOs);

#if defined(_WIN32)
// Fills the version record; done once during static initialisation, never throws.
void initialize();
OsVersion osVersion();
int osLevel();
std::string osId();
std::string archName();

// The native processor architecture is AMD64.
bool is64BitOs();
// IsWow64Process for this process; false where the function does not exist.
// Throws TdsError<std::runtime_error> when the call fails.
bool isWow64();
// True when Windows is not 64-bit or this is a 32-bit process on 64-bit
// Windows: always for the 32-bit installer.
bool use32BitView();
// KEY_READ with the view flag that use32BitView chooses.
unsigned long registryReadAccess();

// Full path of the running executable; the buffer grows past 260 characters.
std::string getProcessModulePath();
// The same starting from a buffer of `initialBufferSize` characters (tests).
std::string getProcessModulePath(size_t initialBufferSize);
// GetTempPathA without trailing separators: the TEMP or TMP of the process's
// environment, which the user sets. The elevated installer's own files take the
// profile's folders instead (getUserProfileDir).
std::string getTempDir();
// The profile folder of this process's user (GetUserProfileDirectoryW of its
// token, which Windows keeps in the machine's profile list, out of the user's
// reach). Throws std::runtime_error after an ERROR record when it cannot be read.
std::string getUserProfileDir();
// The folders below the profile folder that hold the temporary folder Windows
// makes for every profile: "AppData", "Local", "Temp" (before Vista "Local
// Settings", "Temp").
std::vector<std::string> profileTempFolderNames();
// getUserProfileDir joined with profileTempFolderNames: the temporary folder
// of the user's profile, never the folder that TEMP or TMP name.
std::string getProfileTempDir();
// Folders; each throws std::runtime_error after an ERROR record when Windows
// cannot give it, and none ends with a separator.
std::string getCommonAppDataDir();  // created if missing
std::string getSystem32Dir();
std::string getSystemWow64Dir();
std::string getWindowsDir();
std::string getProgramFilesCommonX86Dir();  // created if missing

// True when this build is a native 64-bit process (the 64-bit test twin); the
// 32-bit product never is. Every choice that depends on the process's width
// (registry views, product codes, the verify page) asks here.
bool isNative64BitProcess();
// Tests of the twin flip this to take the 32-bit product's branch.
void setNative64BitProcessForTesting(bool native64);

// Tests stand in another Windows: a version record, or a 32-bit or 64-bit OS.
void setOsVersionForTesting(const OsVersion& version);
void setIs64BitOsForTesting(bool is64);
// Back to what Windows reports.
void resetOsForTesting();
#endif

}  // namespace SysInfo

#if defined(_WIN32)
// The runtime's installer cache folder for `arch` 32 or 64 under the common
// application data folder; any other arch throws std::runtime_error.
std::string getPatchCache(int arch);

// The user's low-integrity local application data folder (Vista and later:
// "AppData\LocalLow" of the profile folder, where Windows makes it, never
// the place that the user's own shell folder settings name), or the local
// application data folder before Vista; false when it cannot be found.
bool getLocalAppDataLowDir(char (&buffer)[260]);
#endif
