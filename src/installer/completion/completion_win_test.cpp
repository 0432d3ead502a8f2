#include "foundation/win.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/completion/browser_restart_win.h"
#include "installer/completion/completion_win.h"
#include "installer/completion/deploy_lib_loader_win.h"
#include "platform/executor_win.h"
#include "platform/file_path.h"
#include "platform/reg_key_win.h"
#include "platform/sys_info.h"
#include "support/eventually_win.h"
#include "support/log_tail.h"
#include "support/processes_win.h"
#include "support/read_file.h"

namespace {

using testsupport::fixture;
using testsupport::LogTail;
using testsupport::readFile;
using testsupport::Record;
using testsupport::ScopedEnv;

const char kVerifyPage[] = "https://www.teko.example/verify9/?src=install";

// The request record of a query as the double writes it: 44 bytes in hex.
std::string requestHex(int kind, int value) {
    const deploy::Request request = deploy::makeRequest(kind, value);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&request);
    std::string hex;
    char digits[3];
    for (size_t i = 0; i < sizeof(request); ++i) {
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        hex += digits;
    }
    return hex;
}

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
// with the double's settings and record files beside it.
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
        DeleteFileA(record_.c_str());
        DeleteFileA(settings_.c_str());
    }
    std::string bin() const { return joinPath(home_, "bin"); }
    const std::string& home() const { return home_; }
    // Copies double `double` into bin as `name`.
    void put(const std::string& doubleName, const std::string& name) const {
        const std::string source =
            joinPath(testsupport::programFolder(), "doubles\\runtime_bin\\" + doubleName);
        ASSERT_TRUE(CopyFileA(source.c_str(), joinPath(bin(), name).c_str(), FALSE)) << source;
    }
    void answer(const char* key, int value) const {
        WritePrivateProfileStringA("answers", key, std::to_string(value).c_str(),
                                   settings_.c_str());
    }
    std::vector<std::string> calls() const { return lines(readFile(record_)); }

  private:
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
        EXPECT_EQ(nullptr, GetModuleHandleA(joinPath(runtime.bin(), "msvcr100.dll").c_str()));
        EXPECT_EQ(-1, loader.QueryDeployForUserStatus(1, 0));
    }
    const std::vector<std::string> expected = {
        "runtime=yes request=" + requestHex(1, 0) + " count=1",
        "runtime=yes request=" + requestHex(2, 30) + " count=1",
        "runtime=yes request=" + requestHex(3, 30) + " count=1",
        "runtime=yes request=" + requestHex(4, 0) + " count=1",
    };
    EXPECT_EQ(expected, runtime.calls());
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
            ADD_FAILURE() << c.name << ": no error";
        } catch (const DeployLibLoader::DeployLibLoaderError& error) {
            EXPECT_EQ(std::string(c.message), error.what()) << c.name;
        }
        EXPECT_NE(std::string::npos, log.text().find(std::string("ERROR: ") + c.message)) << c.name;
    }
}

TEST(ProcessRestoreSecurityDataTest, TheBoxChoosesClearOrReset) {
    RuntimeHome runtime("restore");
    runtime.put("msvcr100.dll", "msvcr100.dll");
    runtime.put("deploy.dll", "deploy.dll");
    completion::RestoreSecurityState state;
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
    ProcessRestoreSecurityData("", state);
    EXPECT_NE(std::string::npos,
              log.text().find("ERROR: DeployLibLoaderError in DeployLibLoader constructor tekoHome "
                              "is empty. Fail to load deploy lib"));
}

// A browser double started with `arguments`, its windows made before it returns.
class RunningBrowser {
  public:
    RunningBrowser(const std::string& browser, const std::string& arguments) {
        const std::string ready = "tds_browser_ready_" + browser;
        HANDLE event = CreateEventA(nullptr, TRUE, FALSE, ready.c_str());
        EXPECT_EQ(0u, testsupport::startFixture("doubles\\" + browser + "\\" + browser + ".exe",
                                                arguments + " --ready " + ready, process_));
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, testsupport::kRunBoundMs));
        CloseHandle(event);
    }
    ~RunningBrowser() {
        if (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0) {
            TerminateProcess(process_.hProcess, 9);
        }
        CloseHandle(process_.hProcess);
        CloseHandle(process_.hThread);
    }
    DWORD id() const { return process_.dwProcessId; }
    DWORD exitCode() const {
        DWORD code = 99;
        WaitForSingleObject(process_.hProcess, testsupport::kRunBoundMs);
        GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }

  private:
    PROCESS_INFORMATION process_ = {};
};

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(CloseProcessTest, CloseRequestDestroyAndTermination) {
    {
        Record record("close_ie");
        RunningBrowser ie("iexplore", "--windows 2");
        EXPECT_EQ(kCloseEndedOnRequest, CloseProcess(ie.id(), false));
        EXPECT_EQ(3u, ie.exitCode());
        EXPECT_EQ(2u, count(record.text(), "close request"));
        EXPECT_EQ(1u, count(record.text(), "exit"));
    }
    {
        // Firefox's windows belong to another process: Windows will not destroy
        // them from here, so they get the close request and Firefox ends by itself.
        Record record("close_firefox");
        RunningBrowser firefox("firefox", "--windows 1");
        EXPECT_EQ(kCloseEndedOnRequest, CloseProcess(firefox.id(), true));
        EXPECT_EQ(3u, firefox.exitCode());
        EXPECT_EQ(1u, count(record.text(), "close request"));
    }
    {
        Record record("close_ignored");
        RunningBrowser stubborn("iexplore", "--windows 1 --ignore-close");
        EXPECT_EQ(kCloseTerminated, CloseProcess(stubborn.id(), false));
        EXPECT_EQ(0u, stubborn.exitCode());
        EXPECT_EQ(1u, count(record.text(), "close request"));
        EXPECT_EQ(0u, count(record.text(), "exit"));
    }
    EXPECT_EQ(kCloseNotEnded, CloseProcess(0xFFFFFFF0u, false));
}

TEST(CloseProcessTest, ByNameClosesEveryProcessOfThatName) {
    Record record("close_by_name");
    RunningBrowser first("iexplore", "--windows 1");
    RunningBrowser second("iexplore", "--windows 2");
    RunningBrowser other("firefox", "--windows 1");
    CloseProcessesByName("IEXPLORE.EXE", false);
    EXPECT_EQ(3u, first.exitCode());
    EXPECT_EQ(3u, second.exitCode());
    EXPECT_EQ(3u, count(record.text(), "close request"));
    CloseProcessesByName("firefox.exe", true);
    EXPECT_EQ(3u, other.exitCode());
}

const char kFlagKey[] = "SOFTWARE\\TekoSoft";

TEST(RestartFlagTest, OnlyStringFlagsCountAndAreDeleted) {
    const RegKey key(RegKey::localMachine64(), kFlagKey, RegKey::CreateForWrite);
    key.setString("IERESTART", "1");
    key.setDword("FIREFOXRESTART", 1);
    EXPECT_TRUE(GetRegValueOfStringType("IERESTART", nullptr, kFlagKey, nullptr));
    LogTail log;
    EXPECT_FALSE(GetRegValueOfStringType("FIREFOXRESTART", nullptr, kFlagKey, nullptr));
    EXPECT_NE(std::string::npos, log.text().find("ERROR: Registry Value not of type REG_SZ: 4"));
    EXPECT_FALSE(GetRegValueOfStringType("NOFLAG", nullptr, kFlagKey, nullptr));
    EXPECT_NE(std::string::npos, log.text().find("ERROR: Registry Value not found: 2"));

    if (!SysInfo::use32BitView()) {
        // A native 64-bit process deletes the string flags and closes nothing.
        Record record("restart_64");
        RunningBrowser ie("iexplore", "--windows 1");
        EXPECT_FALSE(BrowserRestart());
        EXPECT_EQ(0u, count(record.text(), "close request"));
    }
    EXPECT_FALSE(GetRegValueOfStringType("IERESTART", nullptr, kFlagKey, nullptr));
    // The DWORD "flag" is not a flag: it stays.
    EXPECT_EQ(1u, key.queryDword("FIREFOXRESTART"));
    DeleteRestartFlag("FIREFOXRESTART");
    DeleteRestartFlag("FIREFOXRESTART");  // a missing value is ignored
    EXPECT_ANY_THROW(key.queryDword("FIREFOXRESTART"));
}

TEST(LaunchTest, ChromeStartsFromItsAppPathsFolder) {
    const char chromeKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\chrome.exe";
    {
        LogTail log;
        EXPECT_FALSE(LaunchChrome());
        EXPECT_NE(std::string::npos,
                  log.text().find("ERROR: LaunchChrome(): Failed to find Chrome.exe path: "));
    }
    const std::string folder = joinPath(SysInfo::getTempDir(), "tds_chrome");
    CreateDirectoryA(folder.c_str(), nullptr);
    ASSERT_TRUE(CopyFileA(fixture("doubles\\iexplore\\iexplore.exe").c_str(),
                          joinPath(folder, "chrome.exe").c_str(), FALSE));
    RegKey(RegKey::localMachine64(), chromeKey, RegKey::CreateForWrite).setString("path", folder);
    Record record("chrome");
    EXPECT_TRUE(LaunchChrome());
    ASSERT_TRUE(record.waitFor("started"));
    EXPECT_NE(std::string::npos, record.text().find("started \"" + joinPath(folder, "chrome.exe") +
                                                    "\" -new-window \"" + kVerifyPage + "\""));
    // Close the double it started.
    EXPECT_TRUE(testsupport::eventually([] {
        HWND window = FindWindowA("TdsBrowserDouble", nullptr);
        if (window != nullptr) PostMessageA(window, WM_CLOSE, 0, 0);
        return window == nullptr;
    }));
}

TEST(LaunchTest, FirefoxAndIEOpenTheVerifyPageAsTheDesktopUser) {
    Executor::setDesktopShellForTesting(fixture("fake_shell.exe"));
    const RegKey mozilla(RegKey::localMachine64(), "SOFTWARE\\Mozilla\\Mozilla Firefox",
                         RegKey::CreateForWrite);
    mozilla.setString("CurrentVersion", "0.9");
    RegKey(mozilla, "0.9\\Main", RegKey::CreateForWrite)
        .setString("Install Directory", "C:\\Old Firefox");
    char directory[2048];
    EXPECT_FALSE(GetFirefoxInstallDirectory(directory));

    mozilla.setString("CurrentVersion", "52.0 (x64 en-US)");
    RegKey(mozilla, "52.0 (x64 en-US)\\Main", RegKey::CreateForWrite)
        .setString("Install Directory", "C:\\Program Files\\Mozilla Firefox");
    EXPECT_TRUE(GetFirefoxInstallDirectory(directory));
    EXPECT_STREQ("C:\\Program Files\\Mozilla Firefox", directory);
    RegKey(RegKey::localMachine64(),
           "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE",
           RegKey::CreateForWrite)
        .setString("", "C:\\Program Files\\Internet Explorer\\iexplore.exe");

    Record record("desktop_launches");
    LaunchFirefox();
    LaunchIE();
    const std::string text = record.text();
    const size_t firefox = text.find("link_path=C:\\Program Files\\Mozilla Firefox\\firefox.exe");
    const size_t ie = text.find("link_path=C:\\Program Files\\Internet Explorer\\iexplore.exe");
    EXPECT_NE(std::string::npos, firefox) << text;
    EXPECT_NE(std::string::npos, ie) << text;
    EXPECT_LT(firefox, ie);
    EXPECT_NE(std::string::npos, text.find(std::string("link_args= -new-window ") + kVerifyPage))
        << text;
    EXPECT_NE(std::string::npos, text.find(std::string("link_args= ") + kVerifyPage));
    Executor::setDesktopShellForTesting("");
}

TEST(ProcessSetupCompleteDataTest, VerifyPageOpensInTheBrowserOfTheMethod) {
    // Chrome registered only for the current user: nothing machine-wide.
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE,
                    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\chrome.exe",
                    KEY_WOW64_64KEY, 0);
    RegKey(RegKey::currentUser(),
           "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\chrome.exe",
           RegKey::CreateForWrite)
        .setString("path", "C:\\Chrome");
    Executor::setDesktopShellForTesting(fixture("fake_shell.exe"));
    const RegKey mozilla(RegKey::localMachine64(), "SOFTWARE\\Mozilla\\Mozilla Firefox",
                         RegKey::CreateForWrite);
    mozilla.setString("CurrentVersion", "60.0");
    RegKey(mozilla, "60.0\\Main", RegKey::CreateForWrite).setString("Install Directory", "C:\\FF");
    RegKey(RegKey::localMachine64(),
           "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE",
           RegKey::CreateForWrite)
        .setString("", "C:\\IE\\iexplore.exe");
    struct Case {
        const char* method;
        const char* linkPath;  // what the desktop shell double was asked to open; null: nothing
    };
    const Case cases[] = {
        {"TXPI", "link_path=C:\\FF\\firefox.exe"},
        {"tcab", "link_path=C:\\IE\\iexplore.exe"},
        {"tchrome", nullptr},  // Chrome is not registered: logged, nothing opened
    };
    for (const Case& c : cases) {
        Record record(std::string("verify_") + c.method);
        completion::SetupCompleteData data;
        data.showVerifyText = true;
        LogTail log;
        ProcessSetupCompleteData(data, c.method);
        if (c.linkPath != nullptr) {
            EXPECT_NE(std::string::npos, record.text().find(c.linkPath)) << c.method;
        } else {
            EXPECT_EQ("", record.text()) << c.method;
            EXPECT_NE(std::string::npos,
                      log.text().find("LaunchChrome(): Failed to find Chrome.exe path"));
        }
    }
    // Without the verify sentence nothing opens.
    Record record("verify_none");
    completion::SetupCompleteData quiet;
    ProcessSetupCompleteData(quiet, "txpi");
    EXPECT_EQ("", record.text());
    Executor::setDesktopShellForTesting("");
}

TEST(ProcessSetupCompleteDataTest, DeclinedRestartDeletesTheFlagsFound) {
    const RegKey key(RegKey::localMachine64(), kFlagKey, RegKey::CreateForWrite);
    key.setString("IERESTART", "1");
    key.setString("FIREFOXRESTART", "1");
    completion::SetupCompleteData data;
    data.ieRestart = true;
    data.restartShown = true;
    data.restartChecked = false;
    ProcessSetupCompleteData(data, "");
    EXPECT_FALSE(GetRegValueOfStringType("IERESTART", nullptr, kFlagKey, nullptr));
    // Only the flags that were found are deleted.
    EXPECT_TRUE(GetRegValueOfStringType("FIREFOXRESTART", nullptr, kFlagKey, nullptr));
}

}  // namespace
