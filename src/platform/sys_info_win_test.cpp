#include <gtest/gtest.h>

#include <cstring>

#include "foundation/win.h"

#include <shlobj.h>

#include "foundation/file_path.h"
#include "platform/sys_info.h"
#include "support/log_tail.h"

namespace {

// Restores what Windows reports after a test stood in another system.
class SysInfoWin : public ::testing::Test {
  protected:
    void TearDown() override {
        SysInfo::resetOsForTesting();
        SysInfo::setNative64BitProcessForTesting(sizeof(void*) == 8);
    }
};

bool isFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool hasTrailingSeparator(const std::string& path) {
    return !path.empty() && isSeparator(path.back());
}

}  // namespace

TEST_F(SysInfoWin, VersionIsReadFromWindows) {
    // Wine reports Windows 7 SP1 unless the prefix says otherwise.
    EXPECT_GE(SysInfo::osLevel(), 2);
    const SysInfo::OsVersion version = SysInfo::osVersion();
    EXPECT_EQ(SysInfo::osLevelOf(version.major, version.minor), SysInfo::osLevel());
    EXPECT_EQ(SysInfo::osIdOf(version), SysInfo::osId());

    SysInfo::setOsVersionForTesting({6, 1, 1, 3});
    EXPECT_EQ(3, SysInfo::osLevel());
    EXPECT_EQ("win2008R2-sp1", SysInfo::osId());
}

TEST_F(SysInfoWin, ModulePathAndTemporaryFolder) {
    const std::string module = SysInfo::getProcessModulePath();
    EXPECT_NE(std::string::npos, module.find("platform_win_test.exe")) << module;
    const std::string temp = SysInfo::getTempDir();
    ASSERT_FALSE(temp.empty());
    EXPECT_FALSE(hasTrailingSeparator(temp));
    EXPECT_TRUE(isFolder(temp));
}

// A path longer than the first buffer is returned whole: the buffer doubles
// until it fits. (Wine, like Windows without long-path opt-in, cannot start a
// program from a folder past 260 characters, so a small first buffer stands in.)
TEST_F(SysInfoWin, ModulePathLongerThanTheBufferIsReturnedWhole) {
    const std::string full = SysInfo::getProcessModulePath();
    for (size_t first : {size_t(1), size_t(7), full.size(), full.size() + 1}) {
        EXPECT_EQ(full, SysInfo::getProcessModulePath(first)) << first;
    }
}

TEST_F(SysInfoWin, StandardFolders) {
    const std::string folders[] = {SysInfo::getCommonAppDataDir(), SysInfo::getSystem32Dir(),
                                   SysInfo::getWindowsDir(), SysInfo::getProgramFilesCommonX86Dir(),
                                   SysInfo::getSystemWow64Dir()};
    for (const std::string& folder : folders) {
        EXPECT_TRUE(isFolder(folder)) << folder;
        EXPECT_FALSE(hasTrailingSeparator(folder)) << folder;
    }
    char system[MAX_PATH];
    GetSystemDirectoryA(system, MAX_PATH);
    EXPECT_EQ(0, _stricmp(system, SysInfo::getSystem32Dir().c_str()));
    EXPECT_EQ(joinPath(SysInfo::getCommonAppDataDir(), "Corvane\\Teko\\installcache_x64"),
              getPatchCache(64));
    EXPECT_EQ(joinPath(SysInfo::getCommonAppDataDir(), "Corvane\\Teko\\installcache"),
              getPatchCache(32));
}

TEST_F(SysInfoWin, PatchCacheRefusesOtherWidths) {
    try {
        getPatchCache(16);
        FAIL() << "16 accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("getPatchCache() failed, invalid arch passed", e.what());
    }
}

TEST_F(SysInfoWin, ArchitectureAndViews) {
    EXPECT_TRUE(SysInfo::is64BitOs());  // wine64 prefixes are 64-bit Windows
    EXPECT_EQ("amd64", SysInfo::archName());
    // The product is a 32-bit process on 64-bit Windows; the twin a native 64-bit one.
    const bool native64 = sizeof(void*) == 8;
    EXPECT_EQ(!native64, SysInfo::isWow64());
    EXPECT_EQ(!native64, SysInfo::use32BitView());
    EXPECT_EQ(static_cast<unsigned long>(KEY_READ | (native64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY)),
              SysInfo::registryReadAccess());

    // A native 64-bit process reads the 64-bit view.
    SysInfo::setNative64BitProcessForTesting(true);
    EXPECT_FALSE(SysInfo::use32BitView());
    EXPECT_EQ(static_cast<unsigned long>(KEY_READ | KEY_WOW64_64KEY),
              SysInfo::registryReadAccess());

    // A 32-bit process on 64-bit Windows reads the 32-bit view.
    SysInfo::setNative64BitProcessForTesting(false);
    EXPECT_TRUE(SysInfo::use32BitView());
    EXPECT_EQ(static_cast<unsigned long>(KEY_READ | KEY_WOW64_32KEY),
              SysInfo::registryReadAccess());

    // 32-bit Windows: no 64-bit view, the plain common files folder.
    SysInfo::setIs64BitOsForTesting(false);
    SysInfo::setNative64BitProcessForTesting(true);
    EXPECT_TRUE(SysInfo::use32BitView());
    EXPECT_EQ("i586", SysInfo::archName());
    char common[MAX_PATH];
    ASSERT_TRUE(
        SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_PROGRAM_FILES_COMMON, nullptr, 0, common)));
    EXPECT_EQ(removeTrailingSeparators(common), SysInfo::getProgramFilesCommonX86Dir());
    SysInfo::setIs64BitOsForTesting(true);
    ASSERT_TRUE(
        SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_PROGRAM_FILES_COMMONX86, nullptr, 0, common)));
    EXPECT_EQ(removeTrailingSeparators(common), SysInfo::getProgramFilesCommonX86Dir());
}

TEST_F(SysInfoWin, LocalAppDataLowBeforeAndAfterVista) {
    char folder[260] = {};
    ASSERT_TRUE(getLocalAppDataLowDir(folder));
    EXPECT_EQ(SysInfo::getUserProfileDir() + "\\AppData\\LocalLow", folder);

    // The user's own shell folder settings may name any folder: the elevated
    // installer keeps to the one Windows made in the profile.
    const char shellFolders[] =
        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    const char localLow[] = "{A520A1A4-1780-4FF6-BD18-167343C5AF16}";
    const std::string elsewhere = joinPath(SysInfo::getCommonAppDataDir(), "tds_elsewhere");
    CreateDirectoryA(elsewhere.c_str(), nullptr);
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, shellFolders, 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegSetValueExA(key, localLow, 0, REG_SZ, reinterpret_cast<const BYTE*>(elsewhere.c_str()),
                   static_cast<DWORD>(elsewhere.size() + 1));
    char redirected[260] = {};
    const bool found = getLocalAppDataLowDir(redirected);
    RegDeleteValueA(key, localLow);
    RegCloseKey(key);
    RemoveDirectoryA(elsewhere.c_str());
    ASSERT_TRUE(found);
    EXPECT_STREQ(folder, redirected);

    SysInfo::setOsVersionForTesting({5, 1, 3, 1});  // XP: no known folders, the local folder
    char xpFolder[260] = {};
    ASSERT_TRUE(getLocalAppDataLowDir(xpFolder));
    char local[MAX_PATH];
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, local)));
    EXPECT_STREQ(local, xpFolder);
}
