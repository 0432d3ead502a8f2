#include "installer/flow/install_flag_win.h"

#include <gtest/gtest.h>

#include "foundation/win.h"

#include <sddl.h>

#include "installer/common/install_paths_win.h"
#include "support/log_tail.h"
#include "support/processes_win.h"
#include "support/read_file.h"
#include "support/unix_link_win.h"

namespace {

bool exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool waitFor(bool expected, const std::string& path) {
    for (int i = 0; i < 200; ++i) {
        if (exists(path) == expected) {
            return true;
        }
        Sleep(50);
    }
    return false;
}

class FlagHolder {
  public:
    explicit FlagHolder(const char* args = "") {
        started_ = testsupport::startFixture("flag_holder.exe", args, process_) == ERROR_SUCCESS;
    }
    ~FlagHolder() {
        if (started_) {
            TerminateProcess(process_.hProcess, 9);
            WaitForSingleObject(process_.hProcess, 10000);
            CloseHandle(process_.hProcess);
            CloseHandle(process_.hThread);
        }
    }
    bool started() const { return started_; }
    void kill() {
        TerminateProcess(process_.hProcess, 9);
        WaitForSingleObject(process_.hProcess, 10000);
    }
    DWORD waitExit() {
        WaitForSingleObject(process_.hProcess, 20000);
        DWORD code = 0;
        GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }

  private:
    PROCESS_INFORMATION process_ = {};
    bool started_ = false;
};

}  // namespace

TEST(InstallFlag, PathIsInTheUserDataFolderAndItsFoldersAreCreated) {
    std::string userData;
    ASSERT_TRUE(GetUserDataFolder(userData));
    std::string path;
    ASSERT_TRUE(GetInstallFlagPath(path));
    EXPECT_EQ(userData + "\\Dovra\\Teko\\TEKO_INSTALL_FLAG", path);
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((userData + "\\Dovra\\Teko").c_str()));
    std::string again;
    ASSERT_TRUE(GetInstallFlagPath(again));  // existing folders are fine
    EXPECT_EQ(path, again);
}

// Any program of the user can put a link where Dovra\Teko was: the elevated
// run neither deletes nor makes a flag file where it leads.
TEST(InstallFlag, FolderTurnedIntoALinkIsNotUsed) {
    std::string userData;
    ASSERT_TRUE(GetUserDataFolder(userData));
    const std::string teko = userData + "\\Dovra\\Teko";
    const std::string saved = teko + ".saved";
    const std::string elsewhere = userData + "\\elsewhere";
    const std::string planted = elsewhere + "\\TEKO_INSTALL_FLAG";
    CreateDirectoryA((userData + "\\Dovra").c_str(), nullptr);
    const bool hadTeko = MoveFileA(teko.c_str(), saved.c_str()) != 0;
    ASSERT_TRUE(CreateDirectoryA(elsewhere.c_str(), nullptr));
    testsupport::writeFile(planted, "someone else's file");
    ASSERT_TRUE(testsupport::plantUnixLink(elsewhere, teko));
    testsupport::LogTail log;
    std::string path;
    if (GetInstallFlagPath(path)) {
        EXPECT_FALSE(IsInstallFlagHeld(path));
    }
    // The flag itself is no file: it is set all the same.
    EXPECT_TRUE(InstallFlag().take());
    EXPECT_EQ("someone else's file", testsupport::readFile(planted));
    EXPECT_TRUE(
        log.has("WARNING: Not using the folders of the install flag: " + teko + " leads to "));
    EXPECT_TRUE(testsupport::removeUnixLink(teko));
    DeleteFileA(planted.c_str());
    RemoveDirectoryA(elsewhere.c_str());
    if (hadTeko) MoveFileA(saved.c_str(), teko.c_str());
}

// A link planted at the flag file's own name leads the deletion of a leftover
// and the making of the file nowhere.
TEST(InstallFlag, AFlagThatIsALinkIsNeitherFollowedNorDeleted) {
    std::string path;
    ASSERT_TRUE(GetInstallFlagPath(path));
    std::string userData;
    ASSERT_TRUE(GetUserDataFolder(userData));
    const std::string target = userData + "\\tds_flag_target";
    testsupport::writeFile(target, "someone else's file");
    ASSERT_TRUE(testsupport::plantUnixLink(target, path));
    EXPECT_FALSE(IsInstallFlagHeld(path));
    EXPECT_TRUE(InstallFlag().take());
    EXPECT_EQ("someone else's file", testsupport::readFile(target));
    EXPECT_TRUE(testsupport::removeUnixLink(path));
    DeleteFileA(target.c_str());
}

TEST(InstallFlag, HeldFlagIsSeenAndVanishesWithItsHolder) {
    std::string path;
    ASSERT_TRUE(GetInstallFlagPath(path));
    EXPECT_FALSE(IsInstallFlagHeld(path));  // no flag at all

    {
        InstallFlag flag;
        ASSERT_TRUE(flag.take());
        EXPECT_TRUE(flag.held());
        EXPECT_TRUE(exists(path));
        EXPECT_FALSE(flag.take());  // one flag at a time
        // A second installer started now finds the flag.
        FlagHolder second("1");
        ASSERT_TRUE(second.started());
        EXPECT_EQ(3u, second.waitExit());
        EXPECT_TRUE(exists(path));
        flag.release();
        EXPECT_FALSE(flag.held());
        EXPECT_FALSE(exists(path));
        flag.release();  // releasing twice is harmless
    }
    // An owner that goes lets the flag go.
    {
        InstallFlag flag;
        ASSERT_TRUE(flag.take());
    }
    EXPECT_FALSE(exists(path));
    EXPECT_TRUE(InstallFlag().take());
}

TEST(InstallFlag, AnotherProcessHoldsItUntilItIsKilled) {
    std::string path;
    ASSERT_TRUE(GetInstallFlagPath(path));
    FlagHolder holder;
    ASSERT_TRUE(holder.started());
    ASSERT_TRUE(waitFor(true, path));
    EXPECT_TRUE(IsInstallFlagHeld(path));
    EXPECT_FALSE(InstallFlag().take());
    holder.kill();
    EXPECT_TRUE(waitFor(false, path)) << "a killed holder leaves no flag behind";
    EXPECT_FALSE(IsInstallFlagHeld(path));
}

TEST(InstallFlag, HolderThatEndsNormallyReleasesIt) {
    std::string path;
    ASSERT_TRUE(GetInstallFlagPath(path));
    FlagHolder holder("300");
    ASSERT_TRUE(holder.started());
    EXPECT_EQ(0u, holder.waitExit());
    EXPECT_FALSE(exists(path));
}

TEST(InstallFlag, StaleFlagFileOfNobodyIsNoObstacle) {
    std::string path;
    ASSERT_TRUE(GetInstallFlagPath(path));
    HANDLE stale = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, stale);
    CloseHandle(stale);
    EXPECT_FALSE(IsInstallFlagHeld(path));
    EXPECT_FALSE(exists(path));
}

// Any program of the user, a low-integrity one included, can make or hold the
// flag's file in LocalLow: that blocks no installation.
TEST(InstallFlag, AFlagFileThatAnotherProgramHoldsBlocksNothing) {
    std::string path;
    ASSERT_TRUE(GetInstallFlagPath(path));
    FlagHolder holder("--file");
    ASSERT_TRUE(holder.started());
    ASSERT_TRUE(waitFor(true, path));
    testsupport::LogTail log;
    EXPECT_FALSE(IsInstallFlagHeld(path));
    InstallFlag flag;
    EXPECT_TRUE(flag.take());
    EXPECT_TRUE(log.has("WARNING: The install flag file for older installers is not made"))
        << log.text();
    // A second installer started now finds the flag.
    FlagHolder second("1");
    ASSERT_TRUE(second.started());
    EXPECT_EQ(3u, second.waitExit());
    flag.release();
    EXPECT_TRUE(exists(path)) << "the other program's file is left alone";
}

// Any program may make global objects: one that made the flag's name first,
// open to everyone, neither blocks the installer nor passes for its flag.
TEST(InstallFlag, ANameThatAnotherProgramTookFirstIsPassedOver) {
    std::string path;
    ASSERT_TRUE(GetInstallFlagPath(path));
    FlagHolder squatter("--squat");
    ASSERT_TRUE(squatter.started());
    const auto taken = [] {
        HANDLE h = OpenMutexW(SYNCHRONIZE, FALSE, L"Global\\TEKO_INSTALL_FLAG");
        if (h != nullptr) CloseHandle(h);
        return h != nullptr;
    };
    for (int i = 0; i < 200 && !taken(); ++i) Sleep(50);
    ASSERT_TRUE(taken());
    testsupport::LogTail log;
    EXPECT_FALSE(IsInstallFlagHeld(path));
    // (Wine gives the object its default owner, S-1-5-21-0-0-0-513, whatever
    // the access list: that owner alone refuses it.)
    EXPECT_TRUE(
        log.has("WARNING: The object Global\\TEKO_INSTALL_FLAG is no installer's flag and "
                "is passed over: "))
        << log.text();
    EXPECT_TRUE(InstallFlag().take());
}

// Only an object that administrators made, which nobody else may take, hold or
// change, is another installer's flag.
TEST(InstallFlag, OnlyAnAdministratorsObjectIsAnInstallersFlag) {
    const struct {
        const char* sddl;
        const char* reason;
    } cases[] = {
        {"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)", ""},
        {"O:SYD:P(A;;GA;;;SY)(A;;GA;;;BA)", ""},
        {"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x20000;;;WD)", ""},  // reading the access list
        {"O:S-1-5-21-1-2-3-1001D:(A;;GA;;;BA)", "owned by S-1-5-21-1-2-3-1001"},
        {"O:BAD:(A;;GA;;;BA)(A;;0x100000;;;WD)", "writable by S-1-1-0"},  // SYNCHRONIZE: take it
        {"O:BAD:(A;;GA;;;BA)(A;;0x1;;;BU)", "writable by S-1-5-32-545"},  // MUTEX_MODIFY_STATE
        {"O:BAD:(A;;GA;;;BA)(A;;GX;;;AU)", "writable by S-1-5-11"},
        {"O:BAD:(A;;GA;;;BA)(A;;WD;;;IU)", "writable by S-1-5-4"},
        {"D:(A;;GA;;;BA)", "has no owner"},
    };
    for (const auto& c : cases) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(c.sddl, SDDL_REVISION_1,
                                                                         &descriptor, nullptr));
        EXPECT_EQ(c.reason, notAnInstallFlagReason(descriptor)) << c.sddl;
        LocalFree(descriptor);
    }
}
