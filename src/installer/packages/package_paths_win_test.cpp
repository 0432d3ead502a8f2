#include "installer/packages/package_paths_win.h"

#include <gtest/gtest.h>

#include "installer/flow/install_paths_win.h"
#include "installer/packages/package_test_support_win.h"

namespace {

TEST(PackagePaths, RuntimeAndAutoUpdatePackagesLandInTheirFoldersUnderTheUserData) {
    std::string userData;
    ASSERT_TRUE(GetUserDataFolder(userData));
    struct Case {
        const char* name;
        bool runtime64;
        std::string folder;
    } cases[] = {
        {"tre1.8.0_40full", false, userData + "\\Dovra\\Teko\\tre1.8.0_40"},
        {"tre1.8.0_40patch", true, userData + "\\Dovra\\Teko\\tre1.8.0_40_x64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path, folder;
        ASSERT_TRUE(BuildPackagePath(path, folder, c.name, c.runtime64));
        EXPECT_EQ(c.folder, folder);
        EXPECT_EQ(c.folder + "\\" + c.name + ".msi", path);
        EXPECT_EQ(c.folder, DownloadFolder());
        EXPECT_TRUE(GetFileAttributesA(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
        EXPECT_TRUE(fileThere(folder));
        // Existing folders are fine the second time.
        ASSERT_TRUE(BuildPackagePath(path, folder, c.name, c.runtime64));
        EXPECT_EQ(c.folder + "\\" + c.name + ".msi", path);
    }

    std::string path, folder;
    ASSERT_TRUE(BuildAutoUpdatePath(path, folder));
    EXPECT_EQ(userData + "\\Dovra\\Teko\\AU\\", folder);
    EXPECT_EQ(userData + "\\Dovra\\Teko\\AU\\au.msi", path);
    EXPECT_TRUE(fileThere(folder));
}

}  // namespace
