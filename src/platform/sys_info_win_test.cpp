#include <gtest/gtest.h>

#include "foundation/win.h"
#include "platform/sys_info.h"

TEST(SysInfo, OsLevelTable) {
    const struct {
        unsigned major, minor;
        int level;
    } cases[] = {{10, 0, 6}, {6, 4, 6}, {6, 3, 5}, {6, 2, 4}, {6, 1, 3}, {6, 0, 2},
                 {5, 2, 1}, {5, 1, 1}, {5, 0, 0}, {4, 90, 0}, {0, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.level, SysInfo::osLevelOf(c.major, c.minor)) << c.major << "." << c.minor;
    }
    EXPECT_GE(SysInfo::osLevel(), 2);  // Wine reports Windows 7 unless told otherwise
}

TEST(SysInfo, ModulePathAndTemporaryFolder) {
    const std::string module = SysInfo::getProcessModulePath();
    EXPECT_NE(std::string::npos, module.find("platform_win_test.exe")) << module;
    const std::string temp = SysInfo::getTempDir();
    ASSERT_FALSE(temp.empty());
    EXPECT_NE('\\', temp.back());
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(temp.c_str()));
}

TEST(SysInfo, LocalAppDataLow) {
    char folder[260] = {};
    ASSERT_TRUE(getLocalAppDataLowDir(folder));
    EXPECT_NE(nullptr, strstr(folder, "LocalLow")) << folder;
}

TEST(SysInfo, NativeProcessBranchPointCanBeFlipped) {
    EXPECT_EQ(sizeof(void*) == 8, SysInfo::isNative64BitProcess());
    SysInfo::setNative64BitProcessForTesting(false);
    EXPECT_FALSE(SysInfo::isNative64BitProcess());
    SysInfo::setNative64BitProcessForTesting(sizeof(void*) == 8);
}
