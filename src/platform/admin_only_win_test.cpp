/*
 * Checks who may have written a file or folder, first on security descriptors built in memory,
 * then on real folders and files below the temporary folder. The descriptor tests compare the
 * reason text exactly, where an empty text means that nothing speaks against the object. The walk
 * tests share the folder tds_held and work in its child "made": they open, write or delete through
 * handles and then look at the outcome by path with separate plain calls. The owners expected of
 * real files are those that Wine reports. The trust that one test adds lives outside the HeldPath
 * objects, so that test takes it back at its end.
 */
#include "platform/admin_only_win.h"

#include <gtest/gtest.h>

#include <sddl.h>

#include <memory>
#include <string>

#include "foundation/file_path.h"
#include "platform/sys_info.h"
#include "support/access_list_win.h"
#include "support/unix_link_win.h"

namespace {

// The SDDL and SID conversion functions allocate with LocalAlloc, so their results must go back
// through LocalFree. The pointer is void because PSECURITY_DESCRIPTOR and PSID both are.
struct LocalFreer {
    void operator()(void* p) const { LocalFree(p); }
};

// Judges the descriptor that `sddl` describes by the default kFileWriteRights. Text that does not
// parse fails the test and gives "?", which no case expects, so a mistyped case cannot pass as a
// trusted one.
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
    // In the SDDL, O: names the owner and D: starts the access list, whose entries read
    // (type;flags;rights;;;who). Rights in hexadecimal are file access masks: 0x1200a9 is read and
    // execute, and 0x1201bf adds 0x116 to it, the bits for writing data (0x2), appending (0x4),
    // extended attributes (0x10) and attributes (0x100). On a folder 0x2 adds files and 0x4 adds
    // folders, so either bit alone must already count as writing.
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
    // The match is exact, so it also fixes who is named. In the case with a deny entry for BU
    // ahead of an allow entry for BU, the answer is still "writable by S-1-5-32-545".
    for (const auto& c : cases) {
        EXPECT_EQ(c.reason, reasonOf(c.sddl)) << c.what << ": " << c.sddl;
    }
    // No access list at all (a null one, or none): everyone may write. Built by
    // hand: Wine's SDDL reader does not make a null list of "D:NO_ACCESS_CONTROL".
    for (BOOL present : {TRUE, FALSE}) {
        // TRUE with a null list is a null access list, FALSE is a descriptor without one; both let
        // everyone in. The case "O:BAD:" above is the opposite: its list is there but empty, and
        // grants nothing.
        SECURITY_DESCRIPTOR descriptor;
        ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
        // The descriptor made here is an absolute one, which only points at its owner. This buffer
        // must therefore live as long as the descriptor is used.
        BYTE administrators[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof administrators;
        ASSERT_TRUE(
            CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size));
        // A trusted owner, so that the access list is the only thing left to report.
        ASSERT_TRUE(SetSecurityDescriptorOwner(&descriptor, administrators, FALSE));
        ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, present, nullptr, FALSE));
        EXPECT_EQ("has no access list (writable by everyone)", untrustedWriterReason(&descriptor))
            << "present " << present;
    }
}

// A file counts as the user's own only when that user owns it.
TEST(AdminOnly, OwnedByTheUserOnlyWhenTheUserIsTheOwner) {
    PSID user = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidA("S-1-5-21-1-2-3-1001", &user));
    std::unique_ptr<void, LocalFreer> ownedUser(user);
    // Only the owner varies the answer. Full access for the user does not make up for an owner of
    // BA, and the identifier ending in 1002 differs from the user's in its last part alone, so the
    // whole identifier has to be compared.
    const struct {
        const char* sddl;
        const char* reason;
    } cases[] = {
        {"O:S-1-5-21-1-2-3-1001D:(A;;FA;;;S-1-5-21-1-2-3-1001)", ""},
        {"O:BAD:(A;;FA;;;S-1-5-21-1-2-3-1001)", "owned by S-1-5-32-544"},
        {"O:SYD:(A;;FA;;;WD)", "owned by S-1-5-18"},
        {"O:S-1-5-21-1-2-3-1002D:(A;;FA;;;WD)", "owned by S-1-5-21-1-2-3-1002"},
        {"D:(A;;FA;;;WD)", "has no owner"},
    };
    for (const auto& c : cases) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(c.sddl, SDDL_REVISION_1,
                                                                         &descriptor, nullptr));
        std::unique_ptr<void, LocalFreer> owned(descriptor);
        EXPECT_EQ(c.reason, notOwnedByReason(descriptor, user)) << c.sddl;
    }
    // Under Wine the process's user owns every file.
    const std::string path = joinPath(SysInfo::getTempDir(), "tds_owned.txt");
    // READ_CONTROL is what reading the owner through the handle needs. The file goes away when the
    // handle closes, also when an assertion below ends the test early.
    UniqueHandle file(CreateFileA(path.c_str(), GENERIC_WRITE | READ_CONTROL, 0, nullptr,
                                  CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    ASSERT_TRUE(file.valid());
    EXPECT_EQ("", notOwnedByThisUserReason(file.get()));
}

// Under Wine every file belongs to the Wine user and no access list is kept:
// what the walk reports there is that owner, unless a test build trusts it.
class HeldPathTest : public testing::Test {
  protected:
    // Starts each test without "made", so that entering it with `create` really makes it. The base
    // may be left from an earlier test, so a failed CreateDirectoryA does not matter.
    // RemoveDirectoryA removes only an empty folder: a test that leaves a file in "made" passes
    // the folder on to the next one.
    void SetUp() override {
        base_ = joinPath(SysInfo::getTempDir(), "tds_held");
        CreateDirectoryA(base_.c_str(), nullptr);
        RemoveDirectoryA(joinPath(base_, "made").c_str());
    }
    // Widens character by character, which is right for a path in plain ASCII.
    std::wstring base() const { return std::wstring(base_.begin(), base_.end()); }
    std::string base_;
};

TEST_F(HeldPathTest, FoldersAreEnteredMadeOrMissed) {
    HeldPath held(base());
    ASSERT_TRUE(held.valid());
    std::string why;
    // A missing folder leaves the walk where it was: the next call makes "made" directly below the
    // base, as the path checked after it shows.
    EXPECT_EQ(HeldPath::Missing, held.enter(L"absent", false, false, why));
    EXPECT_EQ(HeldPath::Entered, held.enter(L"made", true, false, why)) << why;
    EXPECT_EQ(base() + L"\\made", held.path());
    UniqueHandle file;
    DWORD error = 0;
    EXPECT_EQ(HeldPath::Entered,
              held.open(L"new.txt", GENERIC_WRITE, 0, CREATE_NEW, false, file, why, error))
        << why;
    // The handle shares nothing, so it is let go first and the taken name alone decides the next
    // open.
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
    // A second walk over a folder that the first one still holds. The folder was made by this
    // process, so its owner is the process's user, and that is what `adminOnly` turns down.
    HeldPath again(base());
    // Wine reports its user as the owner of everything.
    ASSERT_EQ(HeldPath::Refused, again.enter(L"made", false, true, why));
    EXPECT_NE(std::string::npos, why.find("tds_held\\made owned by S-1-5-21-")) << why;
    trustAlsoForTesting(testsupport::kWineUserSid);
    // The same folder and the same arguments as in the refused walk; only the list of trusted
    // owners has changed in between.
    HeldPath trusted(base());
    EXPECT_EQ(HeldPath::Entered, trusted.enter(L"made", false, true, why)) << why;
    // The addition would outlast this test and turn refusals into entries for later tests in the
    // same process.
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
    // The file is not there yet, so OPEN_ALWAYS makes it.
    ASSERT_EQ(HeldPath::Entered,
              openBelow(base_, file, GENERIC_WRITE, 0, OPEN_ALWAYS, handle, why, error))
        << why;
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(handle.get(), "bytes", 5, &written, nullptr));
    // The handle was opened without sharing; kept open, it would make the reading opens below fail
    // with a sharing violation.
    handle.reset();

    // A path is judged by its form before what it would resolve to: "made\..\made\file.bin" names
    // the existing file and is still Refused. With a base ending in "tds_held", the path through
    // "tds_heldx" begins with the same characters, so comparing the beginning is not enough; a
    // separator has to follow the base. A missing folder on the way counts as Missing, just like a
    // missing file.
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
        // A handle comes back exactly when the step is Entered; Missing and Refused leave the
        // result empty.
        EXPECT_EQ(c.step == HeldPath::Entered, opened.valid()) << c.path;
    }

    // The path starts below the base "made" but ends in "..", which would resolve to "made"
    // itself. It is Refused, and the file must survive the attempt.
    EXPECT_EQ(HeldPath::Refused, deleteBelow(base_ + "\\made", file + "\\..", why));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(file.c_str()));
    EXPECT_EQ(HeldPath::Entered, deleteBelow(base_, file, why)) << why;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(file.c_str()));
    // Deleting again finds nothing, which is Missing and not an error.
    EXPECT_EQ(HeldPath::Missing, deleteBelow(base_, file, why));
}

}  // namespace

namespace {

// Reads a file by its path, apart from the code under test. One that cannot be opened gives an
// empty text, which is what the cases without a file expect.
std::string contentOf(const std::string& path) {
    UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr));
    std::string bytes;
    if (file) readHeldFile(file.get(), 4096, bytes);
    return bytes;
}

// Makes or empties the file and writes `bytes`. The unshared handle closes on return, so it is not
// in the way of the open that follows.
void writeContent(const std::string& path, const std::string& bytes) {
    UniqueHandle file(
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// What a program of the user can leave at a name that the elevated installer
// then writes: a second name of someone else's file, a link to it, or a link in
// place of the folder after the installer has entered it. Nothing of the
// other file changes, whichever way the installer opens the name for writing.
TEST_F(HeldPathTest, NamesThatLeadToAnotherFileAreRefusedBeforeAnythingIsWritten) {
    using testsupport::plantUnixLink;
    using testsupport::removeUnixLink;
    using testsupport::unixPathOf;
    std::string why;
    {
        // The block makes the folder and then lets it go. Each round below walks to it afresh,
        // with `create` false.
        HeldPath held(base());
        ASSERT_EQ(HeldPath::Entered, held.enter(L"made", true, false, why)) << why;
    }
    const std::string made = joinPath(base_, "made");
    const std::string elsewhere = joinPath(base_, "elsewhere");
    CreateDirectoryA(elsewhere.c_str(), nullptr);
    const std::string victim = joinPath(elsewhere, "file.bin");
    const std::string name = joinPath(made, "file.bin");
    enum Planted { hardLink, unixLinkAtName, folderSwappedAfterTheWalk };
    // The last planting has no reason text because its outcome is left open: opening relative to
    // the held folder may well succeed there, as long as the other file stays as it was.
    const struct {
        const char* what;
        Planted planted;
        const char* reason;
    } plantings[] = {
        {"a hard link at the name", hardLink, "has another name (a hard link)"},
        {"a Unix link at the name", unixLinkAtName, " leads to "},
        {"the entered folder swapped for a link", folderSwappedAfterTheWalk, ""},
    };
    // CREATE_ALWAYS and TRUNCATE_EXISTING could empty the other file by the open alone, the other
    // two only let the later write reach it. Comparing its content afterwards catches both kinds
    // of damage.
    for (DWORD disposition : {CREATE_ALWAYS, OPEN_ALWAYS, TRUNCATE_EXISTING, OPEN_EXISTING}) {
        for (const auto& p : plantings) {
            SCOPED_TRACE(std::string(p.what) + ", disposition " + std::to_string(disposition));
            // Written anew for each of the twelve rounds, so that damage in one does not show up
            // in the next.
            writeContent(victim, "someone else's file");
            std::unique_ptr<HeldPath> held(new HeldPath(base()));
            ASSERT_EQ(HeldPath::Entered, held->enter(L"made", false, false, why)) << why;
            // All three are planted after the walk has entered "made", so the checks made while
            // entering cannot catch them; open has to.
            switch (p.planted) {
                case hardLink:
                    ASSERT_TRUE(CreateHardLinkA(name.c_str(), victim.c_str(), nullptr));
                    break;
                case unixLinkAtName:
                    ASSERT_TRUE(plantUnixLink(victim, name));
                    break;
                case folderSwappedAfterTheWalk:
                    // On Windows the held folder cannot be renamed; a Unix
                    // program under Wine renames it all the same.
                    writeContent(name, "the installer's own file");
                    // Afterwards the path made\file.bin leads to the other file, while the held
                    // handle still means the renamed folder with its own file.bin. Opening by path
                    // would write to the wrong one, opening relative to the handle does not.
                    ASSERT_TRUE(testsupport::runUnix(
                        "/bin/mv",
                        "mv \"" + unixPathOf(made) + "\" \"" + unixPathOf(made + ".moved") + "\"",
                        made, false));
                    ASSERT_TRUE(plantUnixLink(elsewhere, made));
                    break;
            }
            UniqueHandle file;
            DWORD error = 0;
            const HeldPath::Step step =
                held->open(L"file.bin", GENERIC_WRITE, 0, disposition, false, file, why, error);
            // An open that succeeded is used for writing, so that a handle to the wrong file shows
            // in the content checked below.
            if (file) {
                DWORD written = 0;
                WriteFile(file.get(), "written", 7, &written, nullptr);
                file.reset();
            }
            held.reset();  // the folders are let go before they are put back
            EXPECT_EQ("someone else's file", contentOf(victim));
            if (p.planted != folderSwappedAfterTheWalk) {
                EXPECT_EQ(HeldPath::Refused, step);
                EXPECT_NE(std::string::npos, why.find(p.reason)) << why;
            }
            // Puts the names back for the next round. Deleting the hard link removes one name
            // only, and the other file stays. After a swap the link must go first, because
            // MoveFileA does not move a folder onto a name that is taken.
            switch (p.planted) {
                case hardLink:
                    EXPECT_TRUE(DeleteFileA(name.c_str()));
                    break;
                case unixLinkAtName:
                    EXPECT_TRUE(removeUnixLink(name));
                    break;
                case folderSwappedAfterTheWalk:
                    EXPECT_TRUE(removeUnixLink(made));
                    EXPECT_TRUE(MoveFileA((made + ".moved").c_str(), made.c_str()));
                    DeleteFileA(name.c_str());
                    break;
            }
        }
    }
    DeleteFileA(victim.c_str());
    RemoveDirectoryA(elsewhere.c_str());
}

// The dispositions keep their meaning: a file that is there is truncated only
// where CreateFileW would truncate it, and a free name is made.
TEST_F(HeldPathTest, DispositionsOpenTruncateOrCreateAsCreateFileDoes) {
    std::string why;
    HeldPath held(base());
    ASSERT_EQ(HeldPath::Entered, held.enter(L"made", true, false, why)) << why;
    const std::string path = joinPath(base_, "made\\kept.bin");
    // "oldfile" has seven bytes and "new" is written at its start. Where the open truncates, "new"
    // is all that remains; where it does not, the last four bytes stay and the result is
    // "newfile". CREATE_NEW over a file gives no handle, so "oldfile" is untouched.
    const struct {
        DWORD disposition;
        bool existing;
        HeldPath::Step step;
        const char* content;  // after "new" was written through the handle
    } cases[] = {
        {CREATE_ALWAYS, true, HeldPath::Entered, "new"},
        {CREATE_ALWAYS, false, HeldPath::Entered, "new"},
        {OPEN_ALWAYS, true, HeldPath::Entered, "newfile"},
        {OPEN_ALWAYS, false, HeldPath::Entered, "new"},
        {TRUNCATE_EXISTING, true, HeldPath::Entered, "new"},
        {TRUNCATE_EXISTING, false, HeldPath::Missing, ""},
        {OPEN_EXISTING, true, HeldPath::Entered, "newfile"},
        {OPEN_EXISTING, false, HeldPath::Missing, ""},
        {CREATE_NEW, true, HeldPath::Missing, "oldfile"},
        {CREATE_NEW, false, HeldPath::Entered, "new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.disposition) + (c.existing ? " over a file" : " free name"));
        // Every case starts from a free name, whatever the one before it left.
        DeleteFileA(path.c_str());
        if (c.existing) writeContent(path, "oldfile");
        UniqueHandle file;
        DWORD error = 0;
        EXPECT_EQ(c.step,
                  held.open(L"kept.bin", GENERIC_WRITE, 0, c.disposition, false, file, why, error))
            << why;
        if (file) {
            DWORD written = 0;
            WriteFile(file.get(), "new", 3, &written, nullptr);
            file.reset();
        }
        EXPECT_EQ(c.content, contentOf(path));
    }
    DeleteFileA(path.c_str());
    UniqueHandle file;
    DWORD error = 0;
    // Both calls take a single name. The first would lead back into the same folder and is still
    // Refused, although CREATE_ALWAYS could make the file; the second is Refused although `create`
    // is set.
    EXPECT_EQ(HeldPath::Refused, held.open(L"..\\made\\kept.bin", GENERIC_WRITE, 0, CREATE_ALWAYS,
                                           false, file, why, error));
    EXPECT_EQ(HeldPath::Refused, held.enter(L"a\\b", true, false, why));
}

}  // namespace
