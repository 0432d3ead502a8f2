/*
 * Checks the built paths against the user's real data folder, and the folders on disk with them.
 * The first test runs both builders on the normal layout; the second puts a link where the top
 * folder belongs and expects the same paths, no folder behind the link and a warning in the log.
 * Both work on the real folder, so the second moves an existing one aside and puts it back at its
 * end.
 */
#include "installer/packages/package_paths_win.h"

#include <gtest/gtest.h>

#include "installer/common/install_paths_win.h"
#include "support/log_tail.h"
#include "support/packages_win.h"
#include "support/unix_link_win.h"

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
        // GetFileAttributesA answers a missing path with all bits set, the directory bit among
        // them, so the line above needs this one to prove that the folder exists.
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

// Any program of the user can put a link in place of a folder below its data
// folder: the elevated installer creates no folder where it leads, and the
// paths come out as before (what would be written there is refused later).
TEST(PackagePaths, FoldersAreNotCreatedThroughALink) {
    std::string userData;
    ASSERT_TRUE(GetUserDataFolder(userData));
    const std::string dovra = userData + "\\Dovra";
    const std::string saved = userData + "\\Dovra.saved";
    const std::string elsewhere = userData + "\\elsewhere";
    // False when there was no such folder yet; then there is nothing to put back at the end.
    const bool hadDovra = MoveFileA(dovra.c_str(), saved.c_str()) != 0;
    ASSERT_TRUE(CreateDirectoryA(elsewhere.c_str(), nullptr));
    ASSERT_TRUE(testsupport::plantUnixLink(elsewhere, dovra));
    testsupport::LogTail log;
    std::string path, folder;
    EXPECT_TRUE(BuildPackagePath(path, folder, "tre1.8.0_40full", false));
    EXPECT_EQ(dovra + "\\Teko\\tre1.8.0_40\\tre1.8.0_40full.msi", path);
    EXPECT_TRUE(BuildAutoUpdatePath(path, folder));
    EXPECT_EQ(dovra + "\\Teko\\AU\\au.msi", path);
    EXPECT_FALSE(fileThere(elsewhere + "\\Teko")) << "a folder made through the link";
    EXPECT_TRUE(log.has("WARNING: Not creating the download folders: " + dovra + " leads to "));
    // The link has to go before the saved folder can take its name back.
    EXPECT_TRUE(testsupport::removeUnixLink(dovra));
    // Deepest first, since RemoveDirectoryA removes only empty folders; the first three calls find
    // something only if folders were made through the link after all.
    RemoveDirectoryA((elsewhere + "\\Teko\\tre1.8.0_40").c_str());
    RemoveDirectoryA((elsewhere + "\\Teko\\AU").c_str());
    RemoveDirectoryA((elsewhere + "\\Teko").c_str());
    RemoveDirectoryA(elsewhere.c_str());
    if (hadDovra) MoveFileA(saved.c_str(), dovra.c_str());
}

}  // namespace
