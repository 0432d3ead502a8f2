#include "platform/admin_only_win.h"

#include <gtest/gtest.h>

#include <sddl.h>

#include <memory>
#include <string>

#include "foundation/file_path.h"
#include "platform/sys_info.h"
#include "support/access_list_win.h"

namespace {

struct LocalFreer {
    void operator()(void* p) const { LocalFree(p); }
};

std::string reasonOf(const char* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
        ADD_FAILURE() << "not a descriptor: " << sddl;
        return "?";
    }
    std::unique_ptr<void, LocalFreer> owned(descriptor);
    return untrustedWriterReason(descriptor);
}

TEST(AdminOnly, OwnerAndWritersDecide) {
    const struct {
        const char* what;
        const char* sddl;
        const char* reason;  // empty: trusted
    } cases[] = {
        {"administrators' folder, users read",
         "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)", ""},
        {"owned by SYSTEM", "O:SYD:(A;;FA;;;SY)(A;;FR;;;WD)", ""},
        {"owned by TrustedInstaller",
         "O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464D:(A;;FA;;;BA)", ""},
        {"the installer's own folder access list",
         "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"
         "(A;OICI;0x1200a9;;;WD)",
         ""},
        {"owned by a user", "O:S-1-5-21-1-2-3-1001D:(A;;FA;;;BA)", "owned by S-1-5-21-1-2-3-1001"},
        {"no owner", "D:(A;;FA;;;BA)", "has no owner"},
        {"users may write", "O:BAD:(A;;FA;;;BA)(A;;0x1201bf;;;BU)", "writable by S-1-5-32-545"},
        {"users may add files only", "O:BAD:(A;;FA;;;BA)(A;;0x2;;;BU)", "writable by S-1-5-32-545"},
        {"users may add folders (append)", "O:BAD:(A;;FA;;;BA)(A;CI;0x4;;;BU)",
         "writable by S-1-5-32-545"},
        {"a user may delete", "O:BAD:(A;;FA;;;BA)(A;;SD;;;S-1-5-21-1-2-3-1001)",
         "writable by S-1-5-21-1-2-3-1001"},
        {"authenticated users may change the access list", "O:BAD:(A;;FA;;;BA)(A;;WD;;;AU)",
         "writable by S-1-5-11"},
        {"everyone may take ownership", "O:BAD:(A;;FA;;;BA)(A;;WO;;;WD)", "writable by S-1-1-0"},
        {"generic write", "O:BAD:(A;;FA;;;BA)(A;;GW;;;BU)", "writable by S-1-5-32-545"},
        {"generic all", "O:BAD:(A;;FA;;;BA)(A;;GA;;;BU)", "writable by S-1-5-32-545"},
        {"inherited entry that lets users write",
         "O:BAD:(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;0x1200a9;;;BU)(A;CIID;0x6;;;BU)",
         "writable by S-1-5-32-545"},
        {"inherit-only entries apply to what is created inside, not here",
         "O:BAD:(A;;FA;;;BA)(A;OICIIO;FA;;;CO)(A;OICIIO;FA;;;BU)", ""},
        {"deny entries never outweigh an allow", "O:BAD:(D;;FA;;;BU)(A;;FA;;;BA)(A;;FA;;;BU)",
         "writable by S-1-5-32-545"},
        {"a deny entry alone grants nothing", "O:BAD:(D;;0x1301bf;;;WD)(A;;FA;;;BA)", ""},
        {"users may read and execute", "O:BAD:(A;;FA;;;BA)(A;;FRFX;;;BU)", ""},
        {"an empty access list: nobody may", "O:BAD:", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.reason, reasonOf(c.sddl)) << c.what << ": " << c.sddl;
    }
    // No access list at all (a null one, or none): everyone may write. Built by
    // hand: Wine's SDDL reader does not make a null list of "D:NO_ACCESS_CONTROL".
    for (BOOL present : {TRUE, FALSE}) {
        SECURITY_DESCRIPTOR descriptor;
        ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
        BYTE administrators[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof administrators;
        ASSERT_TRUE(
            CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size));
        ASSERT_TRUE(SetSecurityDescriptorOwner(&descriptor, administrators, FALSE));
        ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, present, nullptr, FALSE));
        EXPECT_EQ("has no access list (writable by everyone)", untrustedWriterReason(&descriptor))
            << "present " << present;
    }
}

// Under Wine every file belongs to the Wine user and no access list is kept:
// what the walk reports there is that owner, unless a test build trusts it.
class HeldPathTest : public testing::Test {
  protected:
    void SetUp() override {
        base_ = joinPath(SysInfo::getTempDir(), "tds_held");
        CreateDirectoryA(base_.c_str(), nullptr);
        RemoveDirectoryA(joinPath(base_, "made").c_str());
    }
    std::wstring base() const { return std::wstring(base_.begin(), base_.end()); }
    std::string base_;
};

TEST_F(HeldPathTest, FoldersAreEnteredMadeOrMissed) {
    HeldPath held(base());
    ASSERT_TRUE(held.valid());
    std::string why;
    EXPECT_EQ(HeldPath::Missing, held.enter(L"absent", false, false, why));
    EXPECT_EQ(HeldPath::Entered, held.enter(L"made", true, false, why)) << why;
    EXPECT_EQ(base() + L"\\made", held.path());
    UniqueHandle file;
    DWORD error = 0;
    EXPECT_EQ(HeldPath::Entered,
              held.open(L"new.txt", GENERIC_WRITE, 0, CREATE_NEW, false, file, why, error))
        << why;
    file.reset();
    // CREATE_NEW never opens what is already there.
    EXPECT_EQ(HeldPath::Missing,
              held.open(L"new.txt", GENERIC_WRITE, 0, CREATE_NEW, false, file, why, error));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_EXISTS), error);
    DeleteFileA(joinPath(base_, "made\\new.txt").c_str());
}

TEST_F(HeldPathTest, OwnersOtherThanTheAdministratorsAreRefusedWithTheirName) {
    HeldPath held(base());
    std::string why;
    ASSERT_EQ(HeldPath::Entered, held.enter(L"made", true, false, why)) << why;
    HeldPath again(base());
    // Wine reports its user as the owner of everything.
    ASSERT_EQ(HeldPath::Refused, again.enter(L"made", false, true, why));
    EXPECT_NE(std::string::npos, why.find("tds_held\\made owned by S-1-5-21-")) << why;
    trustAlsoForTesting(testsupport::kWineUserSid);
    HeldPath trusted(base());
    EXPECT_EQ(HeldPath::Entered, trusted.enter(L"made", false, true, why)) << why;
    trustAlsoForTesting("");
}

// A file in a user's folder is reached only by the walk, and deleted only
// through the handle that the walk opened.
TEST_F(HeldPathTest, FilesBelowAUserFolderAreOpenedAndDeletedOnlyThroughTheWalk) {
    std::string why;
    HeldPath held(base());
    ASSERT_EQ(HeldPath::Entered, held.enter(L"made", true, false, why)) << why;
    const std::string file = joinPath(base_, "made\\file.bin");
    UniqueHandle handle;
    DWORD error = 0;
    ASSERT_EQ(HeldPath::Entered,
              openBelow(base_, file, GENERIC_WRITE, 0, OPEN_ALWAYS, handle, why, error))
        << why;
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(handle.get(), "bytes", 5, &written, nullptr));
    handle.reset();

    const struct {
        std::string path;
        HeldPath::Step step;
    } cases[] = {
        {file, HeldPath::Entered},
        {joinPath(base_, "made\\absent.bin"), HeldPath::Missing},
        {joinPath(base_, "absent\\file.bin"), HeldPath::Missing},
        {joinPath(base_, "made\\..\\made\\file.bin"), HeldPath::Refused},
        {joinPath(base_, "made\\.\\file.bin"), HeldPath::Refused},
        {joinPath(base_, "made\\file.bin\\inner"), HeldPath::Refused},  // a file, not a folder
        {joinPath(base_, "made\\"), HeldPath::Refused},                 // no file named
        {base_ + "x\\made\\file.bin", HeldPath::Refused},               // not below the base
        {"C:\\Windows\\win.ini", HeldPath::Refused},
    };
    for (const auto& c : cases) {
        UniqueHandle opened;
        EXPECT_EQ(c.step, openBelow(base_, c.path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                                    opened, why, error))
            << c.path << ": " << why;
        EXPECT_EQ(c.step == HeldPath::Entered, opened.valid()) << c.path;
    }

    EXPECT_EQ(HeldPath::Refused, deleteBelow(base_ + "\\made", file + "\\..", why));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(file.c_str()));
    EXPECT_EQ(HeldPath::Entered, deleteBelow(base_, file, why)) << why;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(file.c_str()));
    EXPECT_EQ(HeldPath::Missing, deleteBelow(base_, file, why));
}

}  // namespace
