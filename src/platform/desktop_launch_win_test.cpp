#include <gtest/gtest.h>

#include "platform/executor_win.h"
#include "support/processes_win.h"

using testsupport::exists;
using testsupport::fixture;
using testsupport::LogTail;
using testsupport::Record;
using testsupport::ScopedEnv;

namespace {

std::string vendorFolder() { return joinPath(SysInfo::getCommonAppDataDir(), "Corvane"); }
std::string workFolder() { return joinPath(vendorFolder(), "tmpinstall"); }
std::string shortcut() { return joinPath(workFolder(), "tekotmp.lnk"); }

class DesktopUserLaunch : public ::testing::Test {
  protected:
    void TearDown() override { Executor::setDesktopShellForTesting(""); }

    void expectCleanedUp() {
        EXPECT_FALSE(exists(shortcut()));
        EXPECT_FALSE(exists(workFolder()));
        EXPECT_TRUE(exists(vendorFolder()));  // the folder above stays
    }
};

const char kArguments[] = "hello \"a b\" http://www.teko.example/verify9/?src=install&x=1";

}  // namespace

// Wine's explorer.exe opens the shortcut and starts its program, as the shell does on Windows.
TEST_F(DesktopUserLaunch, ShellStartsTheProgramAndNothingIsLeftBehind) {
    Record record("desktop_real_shell");
    LogTail log;
    EXPECT_EQ(
        0u, Executor::ExecProcessAsDesktopUser(" " + fixture("exit_with.exe") + "\t", kArguments));
    ASSERT_TRUE(record.waitFor("exit=0")) << log.text();
    EXPECT_NE(std::string::npos,
              record.text().find("argc=4\narg1=hello\narg2=a "
                                 "b\narg3=http://www.teko.example/verify9/?src=install&x=1\n"))
        << record.text();
    expectCleanedUp();
    const std::string text = log.text();
    EXPECT_NE(std::string::npos, text.find("Entering Executor::ExecProcessAsDesktopUser"));
    EXPECT_NE(std::string::npos, text.find("explorer.exe\" \"" + shortcut() + "\"")) << text;
    EXPECT_NE(std::string::npos, text.find("Exiting Executor::ExecProcessAsDesktopUser"));
}

TEST_F(DesktopUserLaunch, ShellIsGivenTheShortcutToTheProgramAndIsWaitedFor) {
    Executor::setDesktopShellForTesting(fixture("fake_shell.exe"));
    Record record("desktop_fake_shell");
    ScopedEnv exitCode("TDS_FIXTURE_EXIT", "1");  // the shell's own exit code is not the result
    EXPECT_EQ(0u, Executor::ExecProcessAsDesktopUser(fixture("exit_with.exe"), kArguments));
    const std::string text = record.text();
    EXPECT_NE(std::string::npos,
              text.find("cmd=\"" + fixture("fake_shell.exe") + "\" \"" + shortcut() + "\"\n"))
        << text;
    EXPECT_NE(std::string::npos, text.find("link_path=" + fixture("exit_with.exe") + "\n")) << text;
    EXPECT_NE(std::string::npos, text.find(std::string("link_args=") + kArguments + "\n")) << text;
    EXPECT_NE(std::string::npos, text.find("done\n"));
    expectCleanedUp();
}

TEST_F(DesktopUserLaunch, ShellThatCannotStartGivesItsErrorAndNothingIsLeftBehind) {
    Executor::setDesktopShellForTesting(joinPath(SysInfo::getTempDir(), "no_such_shell.exe"));
    LogTail log;
    EXPECT_EQ(2u, Executor::ExecProcessAsDesktopUser(fixture("exit_with.exe"), "x"));
    EXPECT_TRUE(
        log.has("ERROR: ExecProcessAsDesktopUser: Executor.exec() failed with system error 2 ("))
        << log.text();
    expectCleanedUp();
}

TEST_F(DesktopUserLaunch, ShortcutThatCannotBeWrittenGivesAnErrorAndStartsNothing) {
    // A file where the vendor folder belongs: the work folder cannot be made.
    RemoveDirectoryA(vendorFolder().c_str());
    ASSERT_FALSE(exists(vendorFolder())) << "left over by an earlier test";
    HANDLE blocker = CreateFileA(vendorFolder().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, blocker);
    CloseHandle(blocker);

    Record record("desktop_no_shortcut");
    LogTail log;
    const unsigned result = Executor::ExecProcessAsDesktopUser(fixture("exit_with.exe"), "x");
    EXPECT_NE(0u, result);
    const std::string text = log.text();
    EXPECT_NE(std::string::npos,
              text.find("ERROR: ExecProcessAsDesktopUser: " + vendorFolder() + " is not a folder"))
        << text;
    EXPECT_NE(std::string::npos, text.find("ERROR: ExecProcessAsDesktopUser failed to create "
                                           "temporary shortcut failed with system error " +
                                           std::to_string(result) + " ("));
    EXPECT_EQ(std::string::npos, text.find("explorer.exe"));  // no shell was started
    Sleep(300);
    EXPECT_FALSE(exists(record.path()));
    EXPECT_FALSE(exists(workFolder()));

    DeleteFileA(vendorFolder().c_str());
    CreateDirectoryA(vendorFolder().c_str(), nullptr);
}

TEST_F(DesktopUserLaunch, WorkFolderMadeBeforeByAnotherIsNeverWrittenInto) {
    // Made beforehand, as any user can: under Wine its owner is the Wine user,
    // on Windows that user; either way not the administrators.
    CreateDirectoryA(vendorFolder().c_str(), nullptr);
    ASSERT_TRUE(CreateDirectoryA(workFolder().c_str(), nullptr));
    Executor::setDesktopShellForTesting(fixture("fake_shell.exe"));
    Record record("desktop_planted_folder");
    LogTail log;
    EXPECT_NE(0u, Executor::ExecProcessAsDesktopUser(fixture("exit_with.exe"), "x"));
    EXPECT_TRUE(log.has("ERROR: ExecProcessAsDesktopUser: " + workFolder() + " owned by S-1-5-"))
        << log.text();
    EXPECT_FALSE(exists(shortcut()));
    EXPECT_FALSE(exists(record.path()));  // no shell was started
    RemoveDirectoryA(workFolder().c_str());
}

TEST_F(DesktopUserLaunch, EmptyProgramPathReturns1627) {
    LogTail log;
    EXPECT_EQ(1627u, Executor::ExecProcessAsDesktopUser(" \t", "x"));
    EXPECT_TRUE(log.has("ERROR: ExecProcessAsDesktopUser: appPath is empty"));
    EXPECT_FALSE(exists(workFolder()));
}
