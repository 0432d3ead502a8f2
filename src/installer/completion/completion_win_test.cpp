/*
 * Checks the completion phase by letting the real code work on doubles: a deployment library and
 * browser programs that write down what they are asked to do. A test lays out a runtime folder or
 * registry entries, calls the code, then compares the doubles' records, the log, exit codes and
 * registry values with what it expects. Environment variables, the desktop shell setting and the
 * extra accepted owner hold for the whole process, so helpers or tests put them back. Registry
 * entries decide which browser programs count as registered, and copies elsewhere serve as decoys.
 */
#include "foundation/win.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "installer/completion/browser_restart_win.h"
#include "installer/completion/completion_win.h"
#include "installer/completion/deploy_lib_loader_win.h"
#include "platform/admin_only_win.h"
#include "platform/executor_win.h"
#include "foundation/file_path.h"
#include "platform/reg_key_win.h"
#include "platform/sys_info.h"
#include "support/access_list_win.h"
#include "support/eventually_win.h"
#include "support/log_tail.h"
#include "support/processes_win.h"
#include "support/read_file.h"
#include "support/unix_link_win.h"

namespace {

using testsupport::fixture;
using testsupport::LogTail;
using testsupport::readFile;
using testsupport::Record;
using testsupport::ScopedEnv;

// Spelt out here, not taken from product::kVerifyPageUrl, so that a change to the product's
// address makes these tests fail.
const char kVerifyPage[] = "https://www.teko.example/verify9/?src=install";

// The request record of a query as the double writes it: 44 bytes in hex.
std::string requestHex(int kind, int value) {
    // The bytes come from deploy::makeRequest, so a changed layout would change this expectation
    // as well. The literal in the first loader test is what pins the layout.
    const deploy::Request request = deploy::makeRequest(kind, value);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&request);
    std::string hex;
    // Two hex digits and the terminating null that snprintf writes. The 44 bytes give 88
    // characters.
    char digits[3];
    for (size_t i = 0; i < sizeof(request); ++i) {
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        hex += digits;
    }
    return hex;
}

// Splits at line feeds. A final line feed adds no empty entry: for "a\n" the first pass moves
// start to 2, which is the size, and the loop ends. An empty line in the middle is kept, and empty
// text gives an empty vector.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

// A runtime home whose bin folder holds the doubles (or what a case puts there),
// with the double's settings and record files beside it. Every folder under
// Wine is the Wine user's: while the home lives, that user is trusted as
// Administrators are on Windows.
class RuntimeHome {
  public:
    explicit RuntimeHome(const std::string& name)
        : home_(joinPath(SysInfo::getTempDir(), "tds_home_" + name)),
          settings_(joinPath(home_, "deploy.ini")),
          record_(joinPath(home_, "deploy_calls.log")),
          settingsEnv_("TDS_DEPLOY_SETTINGS", settings_),
          recordEnv_("TDS_DEPLOY_RECORD", record_) {
        CreateDirectoryA(home_.c_str(), nullptr);
        CreateDirectoryA(bin().c_str(), nullptr);
        // The folder has a fixed name and is not removed afterwards, so records and answers of an
        // earlier run are deleted here. Libraries in bin do stay, which is why a case that needs a
        // library to be absent must use a name of its own.
        DeleteFileA(record_.c_str());
        DeleteFileA(settings_.c_str());
        trustAlsoForTesting(testsupport::kWineUserSid);
    }
    // The setting belongs to the process, not to this object. If two homes were alive together,
    // the first one destroyed would end it for the other.
    ~RuntimeHome() { trustAlsoForTesting(""); }
    std::string bin() const { return joinPath(home_, "bin"); }
    const std::string& home() const { return home_; }
    // Copies double `double` into bin as `name`.
    void put(const std::string& doubleName, const std::string& name) const {
        // The two names may differ: the runtime double copied in as deploy.dll gives a library
        // that loads but lacks the export. A failed ASSERT leaves only this function, and the
        // calling test goes on.
        const std::string source =
            joinPath(testsupport::programFolder(), "doubles\\runtime_bin\\" + doubleName);
        ASSERT_TRUE(CopyFileA(source.c_str(), joinPath(bin(), name).c_str(), FALSE)) << source;
    }
    // Stores one answer in the settings file that the double finds through TDS_DEPLOY_SETTINGS.
    // The keys in use are "query1" to "query4" for the answer to each kind of query, and "return"
    // for the result of the call itself.
    void answer(const char* key, int value) const {
        WritePrivateProfileStringA("answers", key, std::to_string(value).c_str(),
                                   settings_.c_str());
    }
    std::vector<std::string> calls() const { return lines(readFile(record_)); }

  private:
    // The order of these fields matters. Members are initialised in declaration order: both file
    // paths are built from home_, and the environment variables take the finished paths.
    std::string home_;
    std::string settings_;
    std::string record_;
    ScopedEnv settingsEnv_;
    ScopedEnv recordEnv_;
};

TEST(DeployLibLoaderTest, QueriesSendTheExactRecordsAndReadTheAnswers) {
    RuntimeHome runtime("queries");
    runtime.put("msvcr100.dll", "msvcr100.dll");
    runtime.put("deploy.dll", "deploy.dll");
    // For query 1 the answer 0 means disabled, so isTekoPluginDisabled gives true. For the other
    // three, 1 gives true and 0 gives false; query 4 gets 0 so that the false result is covered as
    // well.
    runtime.answer("query1", 0);
    runtime.answer("query2", 1);
    runtime.answer("query3", 1);
    runtime.answer("query4", 0);
    LogTail log;
    {
        DeployLibLoader loader(runtime.home());
        EXPECT_TRUE(loader.isTekoPluginDisabled());
        EXPECT_TRUE(loader.isPreviousSecurityDecisionsExist());
        EXPECT_TRUE(loader.doClearUserPreviousDecisions());
        EXPECT_FALSE(loader.doResetUserPreviousDecisions());
        loader.unload();
        // Unloaded: neither library stays in the process.
        EXPECT_EQ(nullptr, GetModuleHandleA(joinPath(runtime.bin(), "deploy.dll").c_str()));
        // The full path is asked for, so a runtime library of the same name loaded from another
        // folder does not disturb the check.
        EXPECT_EQ(nullptr, GetModuleHandleA(joinPath(runtime.bin(), "msvcr100.dll").c_str()));
        // After unload a query must give -1 and not call into the freed library. The expected list
        // below has four entries, so this fifth query must leave no record.
        EXPECT_EQ(-1, loader.QueryDeployForUserStatus(1, 0));
    }
    // Comparing whole vectors fixes the number and order of the calls as well. Queries 2 and 3
    // carry the value 30, queries 1 and 4 carry 0.
    const std::vector<std::string> expected = {
        "runtime=yes request=" + requestHex(1, 0) + " count=1",
        "runtime=yes request=" + requestHex(2, 30) + " count=1",
        "runtime=yes request=" + requestHex(3, 30) + " count=1",
        "runtime=yes request=" + requestHex(4, 0) + " count=1",
    };
    EXPECT_EQ(expected, runtime.calls());
    // Guards the byte layout that the library receives. The last four bytes, 1e000000, are the
    // value 30 in little-endian order.
    EXPECT_EQ(
        "2c000000040000000000000000000000000000000200000000000000010000000000000000000000"
        "1e000000",
        requestHex(2, 30));
    const std::string text = log.text();
    for (const char* record :
         {"DeployLibLoader: tekoHome is ", "DeployLib path is ",
          "RegisterDeployEx: query userWebTekoStatus",
          "RegisterDeployEx: query resetUserPreviousDecisions", "Calling RegisterDeployEx...",
          "RegisterDeployEx call returned query_res = 0 ( 1 - yes/ok, 0 - no/(not found), -1 - "
          "error during execution)",
          "DeployLibLoader::isTekoPluginDisabled() succeed",
          "DeployLibLoader::doResetUserPreviousDecisions() return false"}) {
        EXPECT_NE(std::string::npos, text.find(record)) << record;
    }
}

TEST(DeployLibLoaderTest, ALibraryThatReturnsZeroGivesErrors) {
    RuntimeHome runtime("returns_zero");
    runtime.put("msvcr100.dll", "msvcr100.dll");
    runtime.put("deploy.dll", "deploy.dll");
    // The answer 0 would mean "disabled" if it were read. Together with the failing call it proves
    // that a failure is not mistaken for that answer.
    runtime.answer("query1", 0);
    runtime.answer("return", 0);
    LogTail log;
    DeployLibLoader loader(runtime.home());
    EXPECT_EQ(-1, loader.QueryDeployForUserStatus(1, 0));
    // -1 is not "disabled": only 0 is.
    EXPECT_FALSE(loader.isTekoPluginDisabled());
    EXPECT_NE(std::string::npos, log.text().find("ERROR: RegisterDeployEx call failed"));
}

TEST(DeployLibLoaderTest, MissingHomeLibraryOrExportThrows) {
    struct Case {
        const char* name;
        const char* deployDouble;  // copied as deploy.dll; null: none
        bool emptyHome;
        const char* message;
    };
    // In the last row the runtime double is copied under the name deploy.dll, so loading succeeds
    // and only the lookup of RegisterDeployEx fails. Each row has its own folder, so no deploy.dll
    // from another row can turn up.
    const Case cases[] = {
        {"empty_home", nullptr, true, "tekoHome is empty. Fail to load deploy lib"},
        {"no_library", nullptr, false, "Failed to load Deploy library"},
        {"no_export", "msvcr100.dll", false, "Failed to GetProcAddress(RegisterDeployEx)"},
    };
    for (const Case& c : cases) {
        RuntimeHome runtime(c.name);
        if (c.deployDouble != nullptr) runtime.put(c.deployDouble, "deploy.dll");
        LogTail log;
        try {
            DeployLibLoader loader(c.emptyHome ? std::string() : runtime.home());
            // Reached only if the constructor did not throw.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const DeployLibLoader::DeployLibLoaderError& error) {
            EXPECT_EQ(std::string(c.message), error.what()) << c.name;
        }
        // The loader must log the message as well as throw it.
        EXPECT_NE(std::string::npos, log.text().find(std::string("ERROR: ") + c.message)) << c.name;
    }
}

// The runtime's home comes from INSTALLDIR, the Change Folder page or the
// registry, and a new folder on a second drive may let every user write it:
// libraries there that someone else could have written, or reached through a
// link, are not loaded and the queries are skipped.
TEST(DeployLibLoaderTest, LibrariesOthersCouldHaveWrittenAreNotLoaded) {
    RuntimeHome runtime("others");
    const std::string elsewhere = joinPath(runtime.home(), "elsewhere");
    // Holds the same two libraries, so the linked bin folder below offers everything a load needs.
    // A refusal then comes from the link and not from an absent file.
    CreateDirectoryA(elsewhere.c_str(), nullptr);
    for (const char* name : {"msvcr100.dll", "deploy.dll"}) {
        runtime.put(name, name);
        CopyFileA(joinPath(runtime.bin(), name).c_str(), joinPath(elsewhere, name).c_str(), FALSE);
    }
    runtime.answer("query1", 0);
    const struct {
        const char* what;
        bool trusted;  // the Wine user, who owns every folder here
        bool linkedBin;
        const char* reason;
    } cases[] = {
        {"folders of a user", false, false, "\\users owned by S-1-5-21-0-0-0-1000"},
        {"the bin folder a link", true, true, "\\bin leads to "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces what RuntimeHome set up. The first case takes the Wine user out again, so
        // ownership alone must stop the load; the second puts the user back, so only the link can.
        trustAlsoForTesting(c.trusted ? testsupport::kWineUserSid : "");
        const std::string bin = runtime.bin();
        // This case comes last because it gives up the real bin folder. RemoveDirectoryA removes
        // only an empty folder, so both libraries are deleted first, and then the link takes the
        // folder's place.
        if (c.linkedBin) {
            for (const char* name : {"msvcr100.dll", "deploy.dll"}) {
                DeleteFileA(joinPath(bin, name).c_str());
            }
            RemoveDirectoryA(bin.c_str());
            ASSERT_TRUE(testsupport::plantUnixLink(elsewhere, bin));
        }
        LogTail log;
        try {
            DeployLibLoader loader(runtime.home());
            // Runs only if the libraries were loaded against expectation. The query would then
            // show up in the record file too.
            EXPECT_EQ(-1, loader.QueryDeployForUserStatus(1, 0));
            ADD_FAILURE() << "loaded";
        } catch (const DeployLibLoader::DeployLibLoaderError& error) {
            EXPECT_STREQ("The runtime's libraries are not administrators' alone", error.what());
        }
        EXPECT_TRUE(log.has("WARNING: The deployment queries are skipped: ")) << log.text();
        EXPECT_TRUE(log.has(c.reason)) << log.text();
        EXPECT_TRUE(runtime.calls().empty()) << "a query reached the library";
        if (c.linkedBin) {
            // The link is taken away so that the next run can create a real bin folder at this
            // path.
            EXPECT_TRUE(testsupport::removeUnixLink(bin));
        }
    }
}

TEST(ProcessRestoreSecurityDataTest, TheBoxChoosesClearOrReset) {
    RuntimeHome runtime("restore");
    runtime.put("msvcr100.dll", "msvcr100.dll");
    runtime.put("deploy.dll", "deploy.dll");
    completion::RestoreSecurityState state;
    // A ticked box must send query 3, an unticked one query 4. Each call loads and unloads the
    // library by itself, and both write to the same record file in turn.
    state.restorePrompts = true;
    ProcessRestoreSecurityData(runtime.home(), state);
    state.restorePrompts = false;
    ProcessRestoreSecurityData(runtime.home(), state);
    const std::vector<std::string> expected = {
        "runtime=yes request=" + requestHex(3, 30) + " count=1",
        "runtime=yes request=" + requestHex(4, 0) + " count=1",
    };
    EXPECT_EQ(expected, runtime.calls());

    LogTail log;
    // With an empty home the loader throws. The test shows that the exception ends inside the
    // function and leaves one ERROR record.
    ProcessRestoreSecurityData("", state);
    EXPECT_NE(std::string::npos,
              log.text().find("ERROR: DeployLibLoaderError in DeployLibLoader constructor tekoHome "
                              "is empty. Fail to load deploy lib"));
}

std::string doublePath(const std::string& browser) {
    return "doubles\\" + browser + "\\" + browser + ".exe";
}

// A copy of a browser double in a folder of its own (same program name, another path).
std::string copyOfDouble(const std::string& browser, const std::string& folderName) {
    // The copy replaces one left by an earlier run. EXPECT is used because gtest's ASSERT macros
    // cannot be used in a function that returns a value.
    const std::string folder = joinPath(SysInfo::getTempDir(), folderName);
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string copy = joinPath(folder, browser + ".exe");
    EXPECT_TRUE(CopyFileA(fixture(doublePath(browser)).c_str(), copy.c_str(), FALSE)) << copy;
    return copy;
}

// A browser double started with `arguments`, its windows made before it returns.
class RunningBrowser {
  public:
    // `program`: the double's path below the test programs' folder, or a full path.
    RunningBrowser(const std::string& browser, const std::string& arguments,
                   const std::string& program = std::string()) {
        const std::string ready = "tds_browser_ready_" + browser;
        // The event is created before the program starts, so it exists when the double wants to
        // signal it by the name given with --ready. It is a manual-reset event that starts
        // unsignalled.
        HANDLE event = CreateEventA(nullptr, TRUE, FALSE, ready.c_str());
        if (program.empty()) {
            EXPECT_EQ(0u, testsupport::startFixture(doublePath(browser),
                                                    arguments + " --ready " + ready, process_));
        } else {
            // The quotes keep a path with spaces together as one argument.
            std::string command = "\"" + program + "\" " + arguments + " --ready " + ready;
            STARTUPINFOA startup = {};
            startup.cb = sizeof startup;
            EXPECT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                                       nullptr, &startup, &process_))
                << command;
        }
        // Without this wait a test could ask for windows to be closed before they exist, and the
        // counts of close requests would vary. The bound keeps a double that never signals from
        // hanging the run.
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, testsupport::kRunBoundMs));
        CloseHandle(event);
    }
    ~RunningBrowser() {
        // A wait of zero only asks whether the process has ended. The code 9 differs from the 3 of
        // a double that obeyed a close request and from the 0 that CloseProcess leaves when it
        // terminates one.
        if (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0) {
            TerminateProcess(process_.hProcess, 9);
        }
        CloseHandle(process_.hProcess);
        CloseHandle(process_.hThread);
    }
    HANDLE handle() const { return process_.hProcess; }
    bool running() const { return WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }
    DWORD exitCode() const {
        // If the process outlasts the wait, Windows reports STILL_ACTIVE, 259; if the query itself
        // fails, 99 remains. Neither equals the 3 or 0 that the tests expect.
        DWORD code = 99;
        WaitForSingleObject(process_.hProcess, testsupport::kRunBoundMs);
        GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }

  private:
    PROCESS_INFORMATION process_ = {};
};

// The search resumes one character after each hit, so overlapping hits count: "aa" is found twice
// in "aaa".
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(CloseProcessTest, CloseRequestDestroyAndTermination) {
    {
        Record record("close_ie");
        RunningBrowser ie("iexplore", "--windows 2");
        EXPECT_EQ(kCloseEndedOnRequest, CloseProcess(ie.handle(), false));
        EXPECT_EQ(3u, ie.exitCode());
        // One request for each of the two windows, but a single exit record for the process.
        EXPECT_EQ(2u, count(record.text(), "close request"));
        EXPECT_EQ(1u, count(record.text(), "exit"));
    }
    {
        // Firefox's windows belong to another process: Windows will not destroy
        // them from here, so they get the close request and Firefox ends by itself.
        Record record("close_firefox");
        RunningBrowser firefox("firefox", "--windows 1");
        EXPECT_EQ(kCloseEndedOnRequest, CloseProcess(firefox.handle(), true));
        EXPECT_EQ(3u, firefox.exitCode());
        EXPECT_EQ(1u, count(record.text(), "close request"));
    }
    {
        Record record("close_ignored");
        RunningBrowser stubborn("iexplore", "--windows 1 --ignore-close");
        // The double receives its request and stays, so CloseProcess has to terminate it. It then
        // leaves with 0 instead of 3 and has no chance to write its exit record.
        EXPECT_EQ(kCloseTerminated, CloseProcess(stubborn.handle(), false));
        EXPECT_EQ(0u, stubborn.exitCode());
        EXPECT_EQ(1u, count(record.text(), "close request"));
        EXPECT_EQ(0u, count(record.text(), "exit"));
    }
    // A null handle must be reported as not ended, not as a success.
    EXPECT_EQ(kCloseNotEnded, CloseProcess(nullptr, false));
}

TEST(CloseProcessTest, ByNameClosesEveryProcessOfTheRegisteredProgramOnly) {
    const std::string ieProgram = fixture(doublePath("iexplore"));
    const std::string firefoxProgram = fixture(doublePath("firefox"));
    // Programs of the same name that are not the registered browser: another
    // user's, or one that any program could have put in a folder of the user's.
    const std::string decoy = copyOfDouble("iexplore", "tds_decoy_ie");
    Record record("close_by_name");
    RunningBrowser first("iexplore", "--windows 1");
    RunningBrowser second("iexplore", "--windows 2");
    RunningBrowser other("firefox", "--windows 1");
    // Has the same file name as the two Internet Explorer doubles but runs from another folder, so
    // only a comparison of full paths can spare it.
    RunningBrowser stranger("iexplore", "--windows 1", decoy);
    // The registered path spelt otherwise still names the same program.
    std::string shouting = ieProgram;
    for (char& c : shouting) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    // The "." and "firefox\\.." steps cancel out and lead to the registered program. A plain text
    // comparison would call the two paths different.
    const std::string detour =
        joinPath(testsupport::programFolder(), "doubles\\.\\firefox\\..\\iexplore\\iexplore.exe");
    EXPECT_TRUE(SameProgramPath(detour, ProcessImagePath(first.handle())));
    LogTail log;
    // The process name is in capitals as well as the path, so this call depends on both
    // comparisons ignoring case.
    CloseProcessesByName("IEXPLORE.EXE", shouting, false);
    EXPECT_EQ(3u, first.exitCode());
    EXPECT_EQ(3u, second.exitCode());
    // One window of the first and two of the second process make three. The decoy and Firefox must
    // add none.
    EXPECT_EQ(3u, count(record.text(), "close request"));
    EXPECT_TRUE(stranger.running());
    EXPECT_TRUE(other.running());
    EXPECT_NE(std::string::npos, log.text().find("is not the registered " + shouting))
        << log.text();
    // Nothing is registered: nothing is closed.
    CloseProcessesByName("iexplore.exe", "", false);
    EXPECT_TRUE(stranger.running());
    CloseProcessesByName("firefox.exe", firefoxProgram, true);
    EXPECT_EQ(3u, other.exitCode());
    EXPECT_TRUE(stranger.running());
    // The three requests from before and one for Firefox's single window.
    EXPECT_EQ(4u, count(record.text(), "close request"));
}

// Must name the same key as the constant in completion_win.cpp, since the tests set flags here for
// that code to find.
const char kFlagKey[] = "SOFTWARE\\TekoSoft";

TEST(RestartFlagTest, OnlyStringFlagsCountAndAreDeleted) {
    const RegKey key(RegKey::localMachine(), kFlagKey, RegKey::CreateForWrite);
    key.setString("IERESTART", "1");
    // The right name with the wrong type: it exists, but must not count as a restart flag.
    key.setDword("FIREFOXRESTART", 1);
    EXPECT_TRUE(GetRegValueOfStringType("IERESTART", nullptr, kFlagKey, nullptr));
    LogTail log;
    EXPECT_FALSE(GetRegValueOfStringType("FIREFOXRESTART", nullptr, kFlagKey, nullptr));
    // The 4 is REG_DWORD, the type that was found.
    EXPECT_NE(std::string::npos, log.text().find("ERROR: Registry Value not of type REG_SZ: 4"));
    EXPECT_FALSE(GetRegValueOfStringType("NOFLAG", nullptr, kFlagKey, nullptr));
    // The 2 is ERROR_FILE_NOT_FOUND, the code Windows gives for an absent value.
    EXPECT_NE(std::string::npos, log.text().find("ERROR: Registry Value not found: 2"));

    // What BrowserRestart does depends on the bitness of the test program. In a 32-bit build it
    // would close and reopen browsers, so there this test only deletes the flag to reach the same
    // end state.
    if (!SysInfo::use32BitView()) {
        // A native 64-bit process deletes the string flags and closes nothing.
        Record record("restart_64");
        RunningBrowser ie("iexplore", "--windows 1");
        EXPECT_FALSE(BrowserRestart());
        EXPECT_EQ(0u, count(record.text(), "close request"));
    } else {
        DeleteRestartFlag("IERESTART");  // the restart itself: RestartTest
    }
    EXPECT_FALSE(GetRegValueOfStringType("IERESTART", nullptr, kFlagKey, nullptr));
    // The DWORD "flag" is not a flag: it stays.
    EXPECT_EQ(1u, key.queryDword("FIREFOXRESTART"));
    // Unlike the restart, a direct call deletes the value whatever its type. The second call shows
    // that it may be repeated.
    DeleteRestartFlag("FIREFOXRESTART");
    DeleteRestartFlag("FIREFOXRESTART");  // a missing value is ignored
    EXPECT_ANY_THROW(key.queryDword("FIREFOXRESTART"));
}

const char kIExploreKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE";

// Registers `program` as Internet Explorer and `folder` as Firefox's install directory.
void registerBrowsers(const std::string& ieProgram, const std::string& firefoxFolder) {
    // The empty name addresses the key's default value, where App Paths keeps the full path of the
    // program.
    RegKey(RegKey::localMachine(), kIExploreKey, RegKey::CreateForWrite).setString("", ieProgram);
    const RegKey mozilla(RegKey::localMachine(), "SOFTWARE\\Mozilla\\Mozilla Firefox",
                         RegKey::CreateForWrite);
    // Firefox is found in two steps: CurrentVersion gives the name of a subkey, here "60.0", and
    // the Main key below it holds the folder. Both must agree or the lookup leads nowhere.
    mozilla.setString("CurrentVersion", "60.0");
    RegKey(mozilla, "60.0\\Main", RegKey::CreateForWrite)
        .setString("Install Directory", firefoxFolder);
}

// The product's branch: a 32-bit process closes the browsers and opens them again.
TEST(RestartTest, OnlyTheRegisteredBrowsersAreClosedAndTheyReopenAsTheDesktopUser) {
    if (!SysInfo::use32BitView()) {
        GTEST_SKIP() << "a native 64-bit process closes no browser (RestartFlagTest)";
    }
    // Programs to be opened go to this double, which records them as "program=" lines. The checks
    // below read those lines.
    Executor::setDesktopShellForTesting(fixture("fake_shell.exe"));
    const std::string ieProgram = fixture(doublePath("iexplore"));
    const std::string firefoxProgram = fixture(doublePath("firefox"));
    registerBrowsers(ieProgram, joinPath(testsupport::programFolder(), "doubles\\firefox"));
    const RegKey flags(RegKey::localMachine(), kFlagKey, RegKey::CreateForWrite);
    flags.setString("IERESTART", "1");
    flags.setString("FIREFOXRESTART", "1");
    Record record("restart_registered");
    RunningBrowser ie("iexplore", "--windows 2");
    RunningBrowser firefox("firefox", "--windows 1");
    // Decoys run under the registered names from other folders. They must neither be closed nor
    // counted, so three requests are expected from five windows.
    RunningBrowser decoyIe("iexplore", "--windows 1", copyOfDouble("iexplore", "tds_other_ie"));
    RunningBrowser decoyFirefox("firefox", "--windows 1",
                                copyOfDouble("firefox", "tds_other_firefox"));
    EXPECT_TRUE(BrowserRestart());
    EXPECT_EQ(3u, ie.exitCode());
    EXPECT_EQ(3u, firefox.exitCode());
    EXPECT_TRUE(decoyIe.running());
    EXPECT_TRUE(decoyFirefox.running());
    const std::string text = record.text();
    EXPECT_EQ(3u, count(text, "close request")) << text;
    // Reopened through the desktop user's shell, Firefox first.
    const size_t firefoxOpened = text.find("program=" + firefoxProgram + "\n");
    // The line feed ends the search text, so a longer path that merely begins the same way does
    // not match.
    const size_t ieOpened = text.find("program=" + ieProgram + "\n");
    EXPECT_NE(std::string::npos, firefoxOpened) << text;
    EXPECT_NE(std::string::npos, ieOpened) << text;
    EXPECT_LT(firefoxOpened, ieOpened);
    // A restart uses up both flags, so a later installation does not find them still set.
    EXPECT_FALSE(GetRegValueOfStringType("IERESTART", nullptr, kFlagKey, nullptr));
    EXPECT_FALSE(GetRegValueOfStringType("FIREFOXRESTART", nullptr, kFlagKey, nullptr));
    Executor::setDesktopShellForTesting("");
}

TEST(LaunchTest, ChromeStartsFromItsAppPathsFolder) {
    const char chromeKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\chrome.exe";
    {
        // Runs before the registration below is written, to cover the branch where no path can be
        // found.
        LogTail log;
        EXPECT_FALSE(LaunchChrome());
        EXPECT_NE(std::string::npos,
                  log.text().find("ERROR: LaunchChrome(): Failed to find Chrome.exe path: "));
    }
    const std::string folder = joinPath(SysInfo::getTempDir(), "tds_chrome");
    CreateDirectoryA(folder.c_str(), nullptr);
    ASSERT_TRUE(CopyFileA(fixture("doubles\\iexplore\\iexplore.exe").c_str(),
                          joinPath(folder, "chrome.exe").c_str(), FALSE));
    // The value "path" holds only the folder. The expected program shows that chrome.exe is
    // appended to it.
    RegKey(RegKey::localMachine(), chromeKey, RegKey::CreateForWrite).setString("path", folder);
    Executor::setDesktopShellForTesting(fixture("fake_shell.exe"));
    Record record("chrome");
    EXPECT_TRUE(LaunchChrome());
    // Started by the desktop user's shell, not with the installer's token.
    EXPECT_NE(std::string::npos,
              record.text().find("program=" + joinPath(folder, "chrome.exe") + "\n"))
        << record.text();
    // Chrome gets the address in quotes, whereas the Firefox and Internet Explorer launches pass
    // it bare.
    EXPECT_NE(std::string::npos,
              record.text().find(std::string("args=-new-window \"") + kVerifyPage + "\"\n"))
        << record.text();
    // A registration whose program is gone opens nothing.
    DeleteFileA(joinPath(folder, "chrome.exe").c_str());
    // A fresh record, so the launch above cannot be taken for one made now. The registration still
    // stands; only the program is gone, and the false result is what lets the caller turn to the
    // default browser.
    Record none("chrome_gone");
    LogTail log;
    EXPECT_FALSE(LaunchChrome());
    EXPECT_EQ("", none.text());
    EXPECT_TRUE(log.has("chrome.exe is missing")) << log.text();
    Executor::setDesktopShellForTesting("");
}

TEST(LaunchTest, FirefoxAndIEOpenTheVerifyPageAsTheDesktopUser) {
    Executor::setDesktopShellForTesting(fixture("fake_shell.exe"));
    const RegKey mozilla(RegKey::localMachine(), "SOFTWARE\\Mozilla\\Mozilla Firefox",
                         RegKey::CreateForWrite);
    // The registration for 0.9 is complete, with a folder of its own, yet it must be refused. The
    // version is therefore what decides, not an absent entry.
    mozilla.setString("CurrentVersion", "0.9");
    RegKey(mozilla, "0.9\\Main", RegKey::CreateForWrite)
        .setString("Install Directory", "C:\\Old Firefox");
    char directory[2048];
    EXPECT_FALSE(GetFirefoxInstallDirectory(directory));

    const std::string firefoxFolder = joinPath(SysInfo::getTempDir(), "tds_launch_firefox");
    const std::string firefoxProgram = copyOfDouble("firefox", "tds_launch_firefox");
    const std::string ieProgram = copyOfDouble("iexplore", "tds_launch_ie");
    // The version text carries a suffix. The subkey must be looked up by the whole text, not just
    // by "52.0".
    mozilla.setString("CurrentVersion", "52.0 (x64 en-US)");
    RegKey(mozilla, "52.0 (x64 en-US)\\Main", RegKey::CreateForWrite)
        .setString("Install Directory", firefoxFolder);
    EXPECT_TRUE(GetFirefoxInstallDirectory(directory));
    EXPECT_EQ(firefoxFolder, directory);
    // Here the program is registered in quotes, while registerBrowsers writes it without. The
    // launch must strip them, since the expected record has the bare path.
    RegKey(RegKey::localMachine(), kIExploreKey, RegKey::CreateForWrite)
        .setString("", "\"" + ieProgram + "\"");

    Record record("desktop_launches");
    EXPECT_TRUE(LaunchFirefox());
    EXPECT_TRUE(LaunchIE());
    const std::string text = record.text();
    const size_t firefox = text.find("program=" + firefoxProgram + "\n");
    const size_t ie = text.find("program=" + ieProgram + "\n");
    EXPECT_NE(std::string::npos, firefox) << text;
    EXPECT_NE(std::string::npos, ie) << text;
    // Follows the order of the two calls above, so each record belongs to its own launch.
    EXPECT_LT(firefox, ie);
    EXPECT_NE(std::string::npos, text.find(std::string("args= -new-window ") + kVerifyPage))
        << text;
    EXPECT_NE(std::string::npos, text.find(std::string("args= ") + kVerifyPage));
    Executor::setDesktopShellForTesting("");
}

// Web pages open with exit_with.exe, the machine's default browser here.
void registerDefaultBrowser() {
    // Windows finds the program in two steps: the extension names a class, and the class holds the
    // open command, in which "%1" is replaced by the page. Both keys are needed.
    RegKey(RegKey::localMachine(), "Software\\Classes\\.html", RegKey::CreateForWrite)
        .setString("", "TdsTest.Page");
    RegKey(RegKey::localMachine(), "Software\\Classes\\TdsTest.Page\\shell\\open\\command",
           RegKey::CreateForWrite)
        .setString("", "\"" + fixture("exit_with.exe") + "\" \"%1\"");
}

TEST(ProcessSetupCompleteDataTest, VerifyPageOpensInTheBrowserOfTheMethodOrTheDefaultOne) {
    // Chrome registered only for the current user: nothing machine-wide.
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE,
                    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\chrome.exe",
                    0, 0);
    // An entry of the current user must not be used: the "tchrome" case below expects the default
    // browser and the record that no path was found.
    RegKey(RegKey::currentUser(),
           "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\chrome.exe",
           RegKey::CreateForWrite)
        .setString("path", "C:\\Chrome");
    registerDefaultBrowser();
    Executor::setDesktopShellForTesting(fixture("fake_shell.exe"));
    const std::string firefoxProgram = copyOfDouble("firefox", "tds_method_firefox");
    const std::string ieProgram = copyOfDouble("iexplore", "tds_method_ie");
    registerBrowsers(ieProgram, joinPath(SysInfo::getTempDir(), "tds_method_firefox"));
    const std::string defaultBrowser = fixture("exit_with.exe");
    struct Case {
        const char* method;
        bool browsersPresent;  // the registered programs of Firefox and IE exist
        std::string linkPath;  // what the desktop shell double was asked to open
        const char* logged;    // a record that says why the default browser was taken
    };
    // The rows without browsers stand last because their programs are deleted and not put back.
    // The registry entries remain, so these rows test a missing program, not a missing
    // registration. "TXPI" checks that case is ignored, and "tau" names no browser, so it goes to
    // the default one without a log record.
    const Case cases[] = {
        {"TXPI", true, firefoxProgram, nullptr},
        {"tcab", true, ieProgram, nullptr},
        {"tchrome", true, defaultBrowser, "LaunchChrome(): Failed to find Chrome.exe path"},
        {"tau", true, defaultBrowser, nullptr},
        {"txpi", false, defaultBrowser, "firefox.exe is missing"},
        {"tcab", false, defaultBrowser, "iexplore.exe is missing"},
    };
    for (const Case& c : cases) {
        if (!c.browsersPresent) {
            DeleteFileA(firefoxProgram.c_str());
            DeleteFileA(ieProgram.c_str());
        }
        Record record(std::string("verify_") + c.method);
        completion::SetupCompleteData data;
        // The restart fields keep their defaults, so any program in the record comes from the
        // verify page.
        data.showVerifyText = true;
        LogTail log;
        ProcessSetupCompleteData(data, c.method);
        const std::string text = record.text();
        // Gathered beforehand so that each failed check prints the method, the record and the log
        // together.
        const std::string seen = std::string(c.method) + "\n" + text + "\nlog:\n" + log.text();
        // Exactly one page is opened, as the desktop user.
        EXPECT_EQ(1u, count(text, "program=")) << seen;
        EXPECT_NE(std::string::npos, text.find("program=" + c.linkPath + "\n")) << seen;
        EXPECT_NE(std::string::npos, text.find(kVerifyPage)) << seen;
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.has(c.logged)) << c.method << "\n" << log.text();
        }
    }
    // Without the verify sentence nothing opens.
    Record record("verify_none");
    // The sentence is not shown, so even a method that names a present browser must open nothing.
    completion::SetupCompleteData quiet;
    ProcessSetupCompleteData(quiet, "txpi");
    EXPECT_EQ("", record.text());
    Executor::setDesktopShellForTesting("");
}

TEST(ProcessSetupCompleteDataTest, DeclinedRestartDeletesTheFlagsFound) {
    const RegKey key(RegKey::localMachine(), kFlagKey, RegKey::CreateForWrite);
    key.setString("IERESTART", "1");
    key.setString("FIREFOXRESTART", "1");
    completion::SetupCompleteData data;
    // Both flags are in the registry but only this one is marked as found. FIREFOXRESTART must
    // survive, which shows that the deletion follows the data and not the registry.
    data.ieRestart = true;
    data.restartShown = true;
    data.restartChecked = false;
    // The empty method plays no part: showVerifyText is not set, so the function returns before it
    // looks at the method.
    ProcessSetupCompleteData(data, "");
    EXPECT_FALSE(GetRegValueOfStringType("IERESTART", nullptr, kFlagKey, nullptr));
    // Only the flags that were found are deleted.
    EXPECT_TRUE(GetRegValueOfStringType("FIREFOXRESTART", nullptr, kFlagKey, nullptr));
}

}  // namespace
