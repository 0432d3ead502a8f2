/*
 * Starts real child processes through Executor and checks three things: the code it returns, the
 * records it logs and what the child saw of its own start. In the launching tests a Record is made
 * first, ScopedEnv values tell the fixture how to behave, an entry point runs it, and the record
 * and the LogTail text are then searched. Named events hold a child at a known point, so that
 * "still running" and "released by the message loop" can be told apart. Two tests start nothing
 * and look only at the command line text and the environment block.
 */
#include "platform/executor_win.h"

#include <gtest/gtest.h>

#include <tlhelp32.h>

#include "foundation/tstrings.h"
#include "support/processes_win.h"

using testsupport::exists;
using testsupport::fixture;
using testsupport::LogTail;
using testsupport::Record;
using testsupport::ScopedEnv;

namespace {

// One row of the table below: `path` and `args` go into the Executor, `applicationPath` and
// `commandLine` are what must come out.
struct CommandLineCase {
    const char* path;
    const char* args;
    const char* applicationPath;
    const char* commandLine;
};

// A copy of the fixture in a folder and under a name with blanks.
std::string fixtureWithBlanks() {
    const std::string dir = joinPath(SysInfo::getTempDir(), "dir with blanks");
    // The result is not looked at: a folder left by an earlier call will do, and CopyFileA with
    // FALSE below overwrites an old copy too.
    CreateDirectoryA(dir.c_str(), nullptr);
    const std::string copy = joinPath(dir, "exit with.exe");
    CopyFileA(fixture("exit_with.exe").c_str(), copy.c_str(), FALSE);
    return copy;
}

// Compares bare image names without regard to case, so a process of that name from any folder
// counts. A failed snapshot reads as "not running".
bool processRunning(const char* exeName) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return false;
    }
    PROCESSENTRY32 entry = {};
    // Process32First fails unless dwSize holds the size of the structure.
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Process32First(snapshot, &entry); more && !found;
         more = Process32Next(snapshot, &entry)) {
        found = lstrcmpiA(entry.szExeFile, exeName) == 0;
    }
    CloseHandle(snapshot);
    return found;
}

}  // namespace

TEST(Executor, CommandLineIsBuiltFromThePathAndTheArguments) {
    // Blanks around both inputs and quotes around the path are stripped, then the path is quoted
    // again. In the second row the arguments are nothing but blanks, so the command line ends at
    // the closing quote with no blank after it. Blanks and quotes inside the arguments stay, as in
    // -a "b c".
    const CommandLineCase cases[] = {
        {"C:\\t\\x.exe", "", "C:\\t\\x.exe", "\"C:\\t\\x.exe\""},
        {" \t\"C:\\p q\\x.exe\"\t ", " \t ", "C:\\p q\\x.exe", "\"C:\\p q\\x.exe\""},
        {"C:\\t\\x.exe", "  -a \"b c\"\t", "C:\\t\\x.exe", "\"C:\\t\\x.exe\" -a \"b c\""},
        // Arguments that begin with the bare path: the path is not repeated.
        {"C:\\t\\x.exe", "C:\\t\\x.exe -a", "C:\\t\\x.exe", "\"C:\\t\\x.exe\" -a"},
        {"C:\\t\\x.exe", "C:\\t\\x.exe", "C:\\t\\x.exe", "\"C:\\t\\x.exe\""},
        // A whole command line with the quoted path is used as it is.
        {"C:\\p q\\x.exe", "\"C:\\p q\\x.exe\"  -new-window \"u\"", "C:\\p q\\x.exe",
         "\"C:\\p q\\x.exe\"  -new-window \"u\""},
        // Another program whose name merely starts like the path is an argument.
        {"C:\\t\\x.exe", "C:\\t\\x.exe2 -a", "C:\\t\\x.exe", "\"C:\\t\\x.exe\" C:\\t\\x.exe2 -a"},
        {"C:\\t\\x.exe", "\"C:\\t\\x.exe.old\" -a", "C:\\t\\x.exe",
         "\"C:\\t\\x.exe\" \"C:\\t\\x.exe.old\" -a"},
        {"C:\\t\\x.exe", "-in C:\\t\\x.exe", "C:\\t\\x.exe", "\"C:\\t\\x.exe\" -in C:\\t\\x.exe"},
    };
    for (const CommandLineCase& c : cases) {
        Executor executor(c.path);
        executor.setArguments(c.args);
        EXPECT_EQ(c.applicationPath, executor.applicationPath()) << c.path;
        EXPECT_EQ(c.commandLine, executor.commandLine()) << c.path << " | " << c.args;
    }
}

TEST(Executor, EmptyPathThrowsAndEntryPointsReturn1627WithoutAProcess) {
    // No characters, only blanks, and a pair of quotes around nothing: all three come down to an
    // empty path once trimmed.
    for (const char* path : {"", " \t ", "\"\""}) {
        LogTail log;
        try {
            Executor executor(path);
            ADD_FAILURE() << "no ExecutorError for '" << path << "'";
        } catch (const Executor::ExecutorError& e) {
            EXPECT_STREQ("applicationPath is empty", e.what());
        }
        EXPECT_TRUE(log.has("ERROR: Executor: applicationPath is empty")) << log.text();
    }
    Record record("empty_path");
    LogTail log;
    // The static entry points turn the constructor's exception into a return code and a record
    // that names the entry point. The fixture is passed as the arguments, so if that text were run
    // as a command it would leave a trace in the record.
    EXPECT_EQ(1627u, Executor::ExecProcess("  ", fixture("exit_with.exe")));
    EXPECT_EQ(1627u, Executor::ExecProcessWaitForFinish("\t", fixture("exit_with.exe"), true));
    EXPECT_EQ(1627u, Executor::ExecProcessWithAtlMessageLoop(" ", fixture("exit_with.exe")));
    const std::string text = log.text();
    EXPECT_NE(std::string::npos,
              text.find("ERROR: ExecutorError in Executor::ExecProcess applicationPath is empty"));
    EXPECT_NE(
        std::string::npos,
        text.find(
            "ERROR: ExecutorError in Executor::ExecProcessWaitForFinish applicationPath is empty"));
    EXPECT_NE(std::string::npos,
              text.find("ERROR: ExecutorError in Executor::ExecProcessWithAtlMessageLoop "
                        "applicationPath is empty"));
    // Gives a child started by mistake time to write its record before the check that there is
    // none.
    Sleep(200);
    EXPECT_FALSE(exists(record.path()));  // nothing was started
}

TEST(Executor, BlockingWaitReturnsTheExitCodeAndLogsAFailedChild) {
    // Zero stands for success and the other two for failure. The record name contains the code, so
    // a round cannot match text of the round before.
    for (int code : {0, 5, 1603}) {
        Record record("blocking_" + std::to_string(code));
        ScopedEnv exitCode("TDS_FIXTURE_EXIT", std::to_string(code));
        LogTail log;
        EXPECT_EQ(static_cast<unsigned>(code),
                  Executor::ExecProcessWaitForFinish(fixture("exit_with.exe"), "-x", false));
        // Waited: the child has finished writing when the call returns.
        EXPECT_NE(std::string::npos, record.text().find("exit=" + std::to_string(code)));
        const std::string text = log.text();
        EXPECT_NE(std::string::npos,
                  text.find("INFO: Executor.exec(): \"" + fixture("exit_with.exe") + "\" -x"));
        // This 0 is the result of the wait (WAIT_OBJECT_0), not the exit code, so it is the same
        // in all three rounds.
        EXPECT_NE(std::string::npos,
                  text.find("Executor.finishExecution(): WaitForSingleObject exited with code 0"));
        EXPECT_NE(std::string::npos, text.find("INFO: Executor.finishExecution(): ExitCode = " +
                                               std::to_string(code)));
        // Compares two truth values: the ERROR record must be there for 5 and 1603 and must be
        // absent for 0.
        EXPECT_EQ(code != 0, text.find("ERROR: Executor.finishExecution(): Process execution ") !=
                                 std::string::npos)
            << text;
    }
}

TEST(Executor, ExecProcessDoesNotWait) {
    Record record("no_wait");
    ScopedEnv exitCode("TDS_FIXTURE_EXIT", "5");
    ScopedEnv event("TDS_FIXTURE_EVENT", "tds_executor_no_wait");
    // Made before the launch so that the name exists when the child looks for it. It is a
    // manual-reset event, so it stays set even if SetEvent comes before the child begins to wait.
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, "tds_executor_no_wait");
    ASSERT_NE(nullptr, release);
    // 0 says that the start succeeded. The child's own exit code, 5, is not known yet and shows up
    // only in the record.
    EXPECT_EQ(0u, Executor::ExecProcess(fixture("exit_with.exe"), "a"));
    // The child is still held by the event when the call has returned.
    ASSERT_TRUE(record.waitFor("started"));
    EXPECT_EQ(std::string::npos, record.text().find("exit="));
    SetEvent(release);
    EXPECT_TRUE(record.waitFor("exit=5"));
    CloseHandle(release);
}

TEST(Executor, PathAndArgumentsReachTheChildIntact) {
    const std::string program = fixtureWithBlanks();
    Record record("quoting");
    // The path is given with blanks and quotes around it; the argument string as a caller writes
    // it.
    EXPECT_EQ(0u, Executor::ExecProcessWaitForFinish(" \"" + program + "\" ",
                                                     "plain \"two words\" \"C:\\a b\\c\"", false));
    const std::string text = record.text();
    EXPECT_NE(std::string::npos, text.find("cmd=\"" + program + "\" plain \"two words\"")) << text;
    // argc counts the program itself, so three arguments give 4. The quotes group words and are
    // gone when the child sees them, while the backslashes in C:\a b\c survive.
    EXPECT_NE(std::string::npos, text.find("argc=4\narg1=plain\narg2=two words\narg3=C:\\a b\\c\n"))
        << text;

    // A full command line that starts with the quoted program is passed unchanged.
    Record again("quoting_full");
    EXPECT_EQ(0u, Executor::ExecProcessWaitForFinish(
                      program, "\"" + program + "\" -new-window \"u v\"", false));
    // argc=3 is the program, -new-window and "u v". Had the path been put in front a second time,
    // it would be 4.
    EXPECT_NE(std::string::npos, again.text().find("argc=3\narg1=-new-window\narg2=u v\n"))
        << again.text();
}

TEST(Executor, HiddenChildGetsNoWindowAndNoConsole) {
    // The two runs differ only in the last argument of the call, so a difference between the
    // records comes from the hidden flag.
    Record visible("visible");
    EXPECT_EQ(0u, Executor::ExecProcessWaitForFinish(fixture("exit_with.exe"), "", false));
    EXPECT_NE(std::string::npos, visible.text().find("show=-1\n")) << visible.text();

    Record hidden("hidden");
    EXPECT_EQ(0u, Executor::ExecProcessWaitForFinish(fixture("exit_with.exe"), "", true));
    EXPECT_NE(std::string::npos, hidden.text().find("show=0\nconsole=0\n")) << hidden.text();
}

TEST(Executor, MissingProgramReturnsTheCreateProcessError) {
    const std::string missing = joinPath(SysInfo::getTempDir(), "no_such_program.exe");
    LogTail log;
    // System error 2 is a missing file and 3, further down, a missing folder. The waiting variants
    // return the same code as the plain one, since there is no process to wait for.
    EXPECT_EQ(2u, Executor::ExecProcess(missing, "a"));
    EXPECT_EQ(2u, Executor::ExecProcessWaitForFinish(missing, "a", true));
    EXPECT_EQ(2u, Executor::ExecProcessWithAtlMessageLoop(missing, "a"));
    EXPECT_EQ(3u, Executor::ExecProcessWaitForFinish("C:\\no\\such\\folder\\x.exe", "", false));
    const std::string text = log.text();
    EXPECT_NE(std::string::npos, text.find("INFO: Executor.exec(): \"" + missing + "\" a"));
    EXPECT_NE(std::string::npos,
              text.find("ERROR: Executor.exec(): CreateProcess failed with system error 2 ("))
        << text;
    EXPECT_NE(std::string::npos,
              text.find("ERROR: Executor.exec(): CreateProcess failed with system error 3 ("));
}

namespace {

// A window of the calling thread that releases the child when it gets WM_APP.
LRESULT CALLBACK releasingWindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_APP) {
        // The event is opened by name, so the window procedure needs no pointer to the test's
        // data. It must exist before the message is dispatched; otherwise the open fails and
        // nothing is released.
        HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, "tds_executor_pump");
        if (event != nullptr) {
            SetEvent(event);
            CloseHandle(event);
        }
        return 0;
    }
    // Window creation depends on the default answers: a plain 0 for WM_NCCREATE would make
    // CreateWindowW fail.
    return DefWindowProcW(window, message, w, l);
}

}  // namespace

TEST(Executor, MessageLoopWaitDispatchesTheThreadsMessagesAndKeepsQuit) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = releasingWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TdsExecutorPumpTest";
    RegisterClassW(&windowClass);
    // A message-only window is never shown, but posted messages still reach it through this
    // thread's queue, which is what the wait has to serve.
    HWND window = CreateWindowW(L"TdsExecutorPumpTest", L"", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr,
                                windowClass.hInstance, nullptr);
    ASSERT_NE(nullptr, window);
    // Manual reset matters here: the child's wait would use up an auto-reset event, and the
    // zero-timeout check after the run would then find it unset.
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, "tds_executor_pump");
    ASSERT_NE(nullptr, release);

    Record record("pump");
    ScopedEnv exitCode("TDS_FIXTURE_EXIT", "7");
    ScopedEnv event("TDS_FIXTURE_EVENT", "tds_executor_pump");
    // The child ends only once the window has seen this message (else 99 after 20 s).
    PostMessageW(window, WM_APP, 0, 0);
    // Windows hands out WM_QUIT only when no other posted message is left, so WM_APP is dispatched
    // first. The wait must still go on after it meets the quit, because the child may not have
    // ended by then.
    PostQuitMessage(42);
    // 7 proves the whole chain: message dispatched, event set, child ended by itself with its
    // configured code.
    EXPECT_EQ(7u, Executor::ExecProcessWithAtlMessageLoop(fixture("exit_with.exe"), ""));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(release, 0));

    // The quit request that arrived during the wait is still there for the caller's loop.
    MSG msg;
    // PM_REMOVE also clears the quit from the queue, so it cannot end a message loop of a later
    // test on this thread. wParam carries the value given to PostQuitMessage.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(42u, msg.wParam);

    CloseHandle(release);
    DestroyWindow(window);
}

TEST(Executor, PipeCapturesOutputLargerThanThePipeBuffer) {
    const int lines = 100000;  // 1.2 MB: the child blocks unless the wait reads along
    std::string expected;
    for (int i = 0; i < lines; ++i) {
        char line[32];
        snprintf(line, sizeof line, "line %06d\n", i);
        expected += line;
    }
    // The child's stderr has to land in the same captured text as its stdout, behind the last
    // numbered line.
    expected += "done on stderr\n";

    LogTail log;
    Executor executor(fixture("print_out.exe"));
    executor.setArguments(std::to_string(lines));
    executor.setHidden(1);
    executor.setUsePipe(true);
    executor.setWait(true);
    executor.setTimeout(120000);  // a stuck child fails the test instead of hanging it
    EXPECT_EQ(0u, executor.exec());
    EXPECT_EQ(expected.size(), executor.output().size());
    // Compared as a plain truth value, so that a mismatch does not print more than a megabyte of
    // text twice.
    EXPECT_TRUE(executor.output() == expected);
    EXPECT_TRUE(log.has("INFO: Create pipe SUCCESS"));

    // The message-pumping wait reads the pipe as well.
    Executor pumping(fixture("print_out.exe"));
    pumping.setArguments("20000");
    pumping.setUsePipe(true);
    // setWait is not called on this object: the message loop mode waits by itself, as the exit
    // code and the complete output show.
    pumping.setMessageLoop(true);
    pumping.setTimeout(120000);
    EXPECT_EQ(0u, pumping.exec());
    EXPECT_EQ(20000u * 12 + 15, pumping.output().size());
}

TEST(Executor, TimeoutTerminatesTheChild) {
    Record record("timeout");
    // The test neither creates nor sets an event of this name, so the child gets no release from
    // here and the 500 ms run out.
    ScopedEnv event("TDS_FIXTURE_EVENT", "tds_executor_never_set");
    LogTail log;
    Executor executor(fixture("exit_with.exe"));
    executor.setWait(true);
    executor.setTimeout(500);
    ASSERT_TRUE(record.text().empty());
    // 258 is the value of WAIT_TIMEOUT; it is returned in place of an exit code of the child.
    EXPECT_EQ(258u, executor.exec());
    EXPECT_TRUE(
        log.has("INFO: Executor.finishExecution(): The timeout is elapsed. Terminating Process."));
    bool gone = false;
    // Windows ends a terminated process asynchronously, so it may be listed a little longer. The
    // loop looks up to 100 times with 50 ms between, about 5 seconds in all.
    for (int i = 0; i < 100 && !gone; ++i) {
        gone = !processRunning("exit_with.exe");
        Sleep(gone ? 0 : 50);
    }
    EXPECT_TRUE(gone);
    // Without an exit line the child was cut off rather than finishing late by itself.
    EXPECT_EQ(std::string::npos, record.text().find("exit="));
}

// The installer runs elevated from the user's Downloads folder with the user's
// own environment (HKEY_CURRENT_USER\Environment: PATH entries, TEMP, any
// addition): none of it reaches a child, which starts in the system folder
// with the variables Windows gives a fresh process of the user.
TEST(Executor, ChildrenStartInTheSystemFolderWithAFreshEnvironment) {
    const std::string downloads = joinPath(SysInfo::getTempDir(), "tds_downloads");
    CreateDirectoryA(downloads.c_str(), nullptr);
    char before[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof before, before);
    ASSERT_TRUE(SetCurrentDirectoryA(downloads.c_str()));
    char path[32768] = {};
    GetEnvironmentVariableA("PATH", path, sizeof path);
    const std::string systemPath = path;
    // The planted folder goes in front of the real PATH and is followed by ";", the exact text
    // that must be absent from the child's report at the end.
    ScopedEnv planted("PATH", downloads + ";" + systemPath);
    ScopedEnv addition("ZZ_USER_ADDITION", "1");
    ScopedEnv temp("TEMP", downloads);
    ScopedEnv tmp("TMP", downloads);
    // The profile's temporary folder, as Windows makes it (Wine makes none).
    std::string profileFolder = SysInfo::getUserProfileDir();
    for (const std::string& name : SysInfo::profileTempFolderNames()) {
        // The path grows by one name per round, because CreateDirectoryA makes only the last level
        // and needs its parent to exist.
        profileFolder += "\\" + name;
        CreateDirectoryA(profileFolder.c_str(), nullptr);
    }
    Record record("fresh_environment");
    // Names the variables the child is to report, one "env NAME=value" line each, or "env NAME
    // unset".
    ScopedEnv report("TDS_FIXTURE_REPORT",
                     "ZZ_USER_ADDITION,TEMP,TMP,USERPROFILE,SystemRoot,ComSpec,PATH,USERNAME");
    const unsigned code = Executor::ExecProcessWaitForFinish(fixture("exit_with.exe"), "", true);
    // Must come before RemoveDirectoryA: Windows does not remove a folder that is the current
    // folder of a process. The exit code is kept and checked afterwards, so that the clean-up runs
    // first.
    SetCurrentDirectoryA(before);
    RemoveDirectoryA(downloads.c_str());
    EXPECT_EQ(0u, code);
    const std::string text = record.text();
    EXPECT_NE(std::string::npos, text.find("\ncwd=" + SysInfo::getSystem32Dir() + "\n")) << text;
    EXPECT_NE(std::string::npos, text.find("env ZZ_USER_ADDITION unset\n")) << text;
    const std::string profileTemp = SysInfo::getProfileTempDir();
    EXPECT_NE(std::string::npos, text.find("env TEMP=" + profileTemp + "\n")) << text;
    EXPECT_NE(std::string::npos, text.find("env TMP=" + profileTemp + "\n")) << text;
    EXPECT_NE(std::string::npos,
              text.find("env USERPROFILE=" + SysInfo::getUserProfileDir() + "\n"))
        << text;
    EXPECT_NE(std::string::npos, text.find("env SystemRoot=" + SysInfo::getWindowsDir() + "\n"))
        << text;
    // Only the presence of ComSpec and USERNAME is checked; their values depend on the machine and
    // the account.
    EXPECT_NE(std::string::npos, text.find("env ComSpec=")) << text;
    EXPECT_EQ(std::string::npos, text.find(downloads + ";")) << "the user's PATH entry: " << text;
    EXPECT_NE(std::string::npos, text.find("env USERNAME=")) << text;
}

// One block, sorted by name without regard to case, each name once.
TEST(Executor, ChildEnvironmentIsOneSortedBlock) {
    const std::wstring block = Executor::childEnvironment();
    ASSERT_GE(block.size(), 2u);
    // One zero ends the last entry and the second ends the block, as in A=1, zero, B=2, zero,
    // zero.
    EXPECT_EQ(L'\0', block[block.size() - 1]);
    EXPECT_EQ(L'\0', block[block.size() - 2]);
    std::wstring previous;
    // Each step skips an entry and its terminator; landing on a zero means that the closing one is
    // reached.
    for (const wchar_t* entry = block.c_str(); *entry != L'\0'; entry += wcslen(entry) + 1) {
        const std::wstring text(entry);
        // The search starts at index 1 because Windows has names that begin with "=": "=C:=C:\dir"
        // yields "=C:", and "PATH=x" yields "PATH".
        const std::wstring name = text.substr(0, text.find(L'=', 1));
        // Strictly less covers both rules: "Path" after "PATH" compares equal and fails as a
        // duplicate. The empty start value sorts before any first name.
        EXPECT_LT(lstrcmpiW(previous.c_str(), name.c_str()), 0)
            << tstrings::toAnsi(previous) << " then " << tstrings::toAnsi(name);
        previous = name;
    }
}
