#include "installer/flow/install_flag_win.h"

#include <gtest/gtest.h>

#include "foundation/win.h"
#include "installer/flow/install_paths_win.h"
#include "support/processes_win.h"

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

TEST(InstallFlag, HeldFlagIsSeenAndVanishesWithItsHolder) {
    std::string path;
    ASSERT_TRUE(GetInstallFlagPath(path));
    EXPECT_FALSE(IsInstallFlagHeld(path));  // no flag at all

    ASSERT_TRUE(SetInstallFlag());
    EXPECT_TRUE(exists(path));
    EXPECT_TRUE(IsInstallFlagHeld(path));
    EXPECT_TRUE(exists(path));
    EXPECT_FALSE(SetInstallFlag());  // CREATE_NEW: one flag at a time
    ReleaseInstallFlag();
    EXPECT_FALSE(exists(path));
    ReleaseInstallFlag();  // releasing twice is harmless
}

TEST(InstallFlag, AnotherProcessHoldsItUntilItIsKilled) {
    std::string path;
    ASSERT_TRUE(GetInstallFlagPath(path));
    FlagHolder holder;
    ASSERT_TRUE(holder.started());
    ASSERT_TRUE(waitFor(true, path));
    EXPECT_TRUE(IsInstallFlagHeld(path));
    EXPECT_FALSE(SetInstallFlag());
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
