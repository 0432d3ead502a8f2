#include <gtest/gtest.h>

#include "platform/executor_win.h"
#include "platform/scoped_handle_win.h"
#include "support/processes_win.h"

using testsupport::exists;
using testsupport::fixture;
using testsupport::LogTail;
using testsupport::Record;
using testsupport::ScopedEnv;

namespace {

class DesktopUserLaunch : public ::testing::Test {
  protected:
    void TearDown() override { Executor::setDesktopShellForTesting(""); }
};

const char kArguments[] = "hello \"a b\" http://www.teko.example/verify9/?src=install&x=1";

TOKEN_ELEVATION_TYPE elevationOf(HANDLE token) {
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
    DWORD size = 0;
    GetTokenInformation(token, TokenElevationType, &type, sizeof type, &size);
    return type;
}

}  // namespace

// The running shell is found through the shell windows of the desktop; under
// Wine it is explorer.exe, which runs with the full administrator token as
// every Wine process does, and is refused as an elevated shell on Windows would
// be: the program is not started elevated.
TEST_F(DesktopUserLaunch, AShellThatRunsElevatedStartsNothing) {
    Record record("desktop_real_shell");
    LogTail log;
    EXPECT_EQ(
        static_cast<unsigned>(ERROR_ACCESS_DENIED),
        Executor::ExecProcessAsDesktopUser(" " + fixture("exit_with.exe") + "\t", kArguments));
    const std::string text = log.text();
    EXPECT_NE(std::string::npos, text.find("Entering Executor::ExecProcessAsDesktopUser"));
    EXPECT_NE(std::string::npos,
              text.find("ERROR: ExecProcessAsDesktopUser: the desktop shell is not the desktop "
                        "user's: the shell runs elevated"))
        << text;
    EXPECT_NE(std::string::npos, text.find("Exiting Executor::ExecProcessAsDesktopUser"));
    Sleep(500);
    EXPECT_FALSE(exists(record.path())) << record.text();
}

// Which shells may start the desktop user's programs, decided on the tokens
// of this process: Wine gives every process the full token of an administrator
// whose linked token is the limited one.
TEST(ElevatedShell, TheFullTokenOfASplitAdministratorIsRefused) {
    UniqueHandle own;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, own.receive()));
    ASSERT_EQ(TokenElevationTypeFull, elevationOf(own.get())) << "Wine's token changed";
    EXPECT_EQ("the shell runs elevated", elevatedShellReason(own.get()));
    TOKEN_LINKED_TOKEN linked = {};
    DWORD size = 0;
    ASSERT_TRUE(GetTokenInformation(own.get(), TokenLinkedToken, &linked, sizeof linked, &size));
    UniqueHandle limited(linked.LinkedToken);
    ASSERT_EQ(TokenElevationTypeLimited, elevationOf(limited.get()));
    EXPECT_EQ("", elevatedShellReason(limited.get()));
    // A handle that cannot be asked is no desktop user's either.
    UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    EXPECT_NE("", elevatedShellReason(event.get()));
}

TEST_F(DesktopUserLaunch, TheShellIsAskedToStartTheProgramInTheSystemFolder) {
    Executor::setDesktopShellForTesting(fixture("fake_shell.exe"));
    Record record("desktop_fake_shell");
    ScopedEnv exitCode("TDS_FIXTURE_EXIT", "1");  // the shell's own exit code is not the result
    EXPECT_EQ(0u, Executor::ExecProcessAsDesktopUser(fixture("exit_with.exe"), kArguments));
    const std::string text = record.text();
    EXPECT_NE(std::string::npos, text.find("program=" + fixture("exit_with.exe") + "\n")) << text;
    EXPECT_NE(std::string::npos, text.find(std::string("args=") + kArguments + "\n")) << text;
    EXPECT_NE(std::string::npos, text.find("cwd=" + SysInfo::getSystem32Dir() + "\n")) << text;
    EXPECT_NE(std::string::npos, text.find("done\n"));
}

TEST_F(DesktopUserLaunch, AShellThatCannotStartGivesItsError) {
    Executor::setDesktopShellForTesting(joinPath(SysInfo::getTempDir(), "no_such_shell.exe"));
    LogTail log;
    EXPECT_EQ(2u, Executor::ExecProcessAsDesktopUser(fixture("exit_with.exe"), "x"));
    EXPECT_TRUE(
        log.has("ERROR: ExecProcessAsDesktopUser: Executor.exec() failed with system error 2 ("))
        << log.text();
}

TEST_F(DesktopUserLaunch, EmptyProgramPathReturns1627) {
    LogTail log;
    EXPECT_EQ(1627u, Executor::ExecProcessAsDesktopUser(" \t", "x"));
    EXPECT_TRUE(log.has("ERROR: ExecProcessAsDesktopUser: appPath is empty"));
}
