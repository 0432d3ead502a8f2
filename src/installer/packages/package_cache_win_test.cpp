#include "installer/packages/package_cache_win.h"

#include <gtest/gtest.h>

#include "foundation/tstrings.h"
#include "platform/admin_only_win.h"
#include "platform/sys_info.h"
#include "support/access_list_win.h"
#include "support/packages_win.h"

namespace {

// A checked copy in a working folder, held as the download checks leave it.
struct CheckedCopy {
    ScratchFolder working;
    std::string path;
    PackageHold hold;
    CheckedCopy(const std::string& name, const std::string& bytes) : path(working.file(name)) {
        writeBytes(path, bytes);
        EXPECT_TRUE(hold.take(path));
    }
};

class PackageCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Files here belong to the Wine user, whom the test build then trusts.
        trustAlsoForTesting(testsupport::kWineUserSid);
    }
    void TearDown() override {
        for (const char* name : {"tre1.8.0_40full.msi", "au.msi"}) {
            DeleteFileA((PackageCache::folder() + "\\" + name).c_str());
        }
        trustAlsoForTesting("");
    }
};

}  // namespace

TEST_F(PackageCacheTest, TheKeptPackageIsTheHeldCopyAndReplacesAnEarlierOne) {
    const std::string folder = PackageCache::folder();
    const std::string expected =
        getPatchCache(SysInfo::isNative64BitProcess() ? 64 : 32) + "\\1.8.0_40";
    EXPECT_EQ(expected, folder);
    // An earlier run's package of the same name makes room.
    {
        CheckedCopy earlier("tre1.8.0_40full.msi", "an earlier build");
        PackageCache cache;
        ASSERT_TRUE(cache.keep(earlier.hold));
    }
    EXPECT_EQ("an earlier build", readBytes(folder + "\\tre1.8.0_40full.msi"));

    CheckedCopy copy("tre1.8.0_40full.msi", "the checked package");
    PackageCache cache;
    ASSERT_TRUE(cache.keep(copy.hold));
    EXPECT_EQ(folder + "\\tre1.8.0_40full.msi", copy.hold.path());
    EXPECT_TRUE(copy.hold.held());
    EXPECT_EQ("the checked package", readBytes(copy.hold.path()));
    EXPECT_EQ("the checked package", readBytes(copy.path)) << "the working copy is left as it was";
    expectUntouchable(copy.hold.path(), "the checked package", copy.working);
    // The folders it made are for administrators only (where the file system
    // keeps access lists: Wine's does not).
    if (testsupport::keepsFileSecurity(tstrings::fromAnsi(folder))) {
        EXPECT_EQ(std::wstring(kAdminOnlyFolderSddl),
                  testsupport::daclText(tstrings::fromAnsi(folder)));
    }

    cache.forget(copy.hold);
    EXPECT_FALSE(copy.hold.held());
    EXPECT_FALSE(fileThere(folder + "\\tre1.8.0_40full.msi"))
        << "a failed installation keeps nothing";
}

// A package that cannot take its place is installed from where it is.
TEST_F(PackageCacheTest, APackageThatCannotBeKeptStaysWhereItIs) {
    const std::string cached = PackageCache::folder() + "\\au.msi";
    {
        CheckedCopy earlier("au.msi", "in use");
        PackageCache cache;
        ASSERT_TRUE(cache.keep(earlier.hold));
    }
    // Another program reads the earlier package and does not let it go.
    UniqueHandle reader(CreateFileA(cached.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(reader.valid());
    CheckedCopy copy("au.msi", "the checked package");
    PackageCache cache;
    EXPECT_FALSE(cache.keep(copy.hold));
    EXPECT_EQ(copy.path, copy.hold.path()) << "the hold is as it was";
    EXPECT_TRUE(copy.hold.held());
    EXPECT_EQ("in use", readBytes(cached));
    cache.forget(copy.hold);
    EXPECT_TRUE(copy.hold.held()) << "nothing of the working folder is forgotten";
}
