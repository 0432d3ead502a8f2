/*
 * Drives the browser lookup and launch against the real registry, with a fixture program
 * registered for .html files in place of a browser. The tests share that machine-wide state: those
 * that need the registration write it first, and the one that removes it puts it back at its end.
 * Launches go to a shell path held in Executor for the whole process, so the tests that set it
 * also clear it. The StartMenuInternet key is deleted and not restored, so run these only where
 * losing it does no harm.
 */
#include "platform/browsers_win.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/command_line.h"
#include "platform/executor_win.h"
#include "support/processes_win.h"

using testsupport::exists;
using testsupport::fixture;
using testsupport::LogTail;
using testsupport::Record;

namespace {

const char kClasses[] = "Software\\Classes";
const char kStartMenuInternet[] = "Software\\Clients\\StartMenuInternet";

// Creates the key with any missing parents and sets its unnamed value. An ASSERT here returns from
// this helper only; the calling test records the failure and goes on.
void setDefault(HKEY root, const std::string& key, const std::string& value, REGSAM view = 0) {
    HKEY h = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_WRITE | view,
                                             nullptr, &h, nullptr))
        << key;
    // REG_SZ data is counted with its terminating null, hence size() + 1.
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExA(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1)));
    RegCloseKey(h);
}

// Removes `key` of `parent` with everything below it, in the given view.
void removeTree(HKEY root, const std::string& parent, const std::string& key, REGSAM view = 0) {
    // A parent that cannot be opened is passed over silently, so clearing what is already gone is
    // no failure.
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, parent.c_str(), 0, KEY_ALL_ACCESS | view, &h) == ERROR_SUCCESS) {
        RegDeleteTreeA(h, key.c_str());
        RegCloseKey(h);
    }
}

// Web pages open with the fixture "browser", which records how it was started.
void registerHtmlProgram() {
    // Two steps, as Windows resolves them: the extension names a class, and the class's open
    // command names the program.
    setDefault(HKEY_LOCAL_MACHINE, std::string(kClasses) + "\\.html", "TdsTest.Page");
    setDefault(HKEY_LOCAL_MACHINE, std::string(kClasses) + "\\TdsTest.Page\\shell\\open\\command",
               "\"" + fixture("exit_with.exe") + "\" \"%1\"");
}

// Both hives have to go: Windows merges the user's classes over the machine's, so an entry left in
// either could still supply a program. The TdsTest.Page class itself stays, as nothing leads to it
// once the extension is gone.
void unregisterHtml() {
    removeTree(HKEY_CURRENT_USER, kClasses, ".html");
    removeTree(HKEY_LOCAL_MACHINE, kClasses, ".html");
}

int tempPagesLeft() {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(joinPath(SysInfo::getTempDir(), "tds*.html").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return 0;
    }
    int n = 0;
    // FindFirstFileA has already delivered the first match, so it is counted before the next is
    // asked for.
    do {
        ++n;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return n;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

}  // namespace

TEST(Browsers, DefaultBrowserIsTheProgramRegisteredForWebPages) {
    registerHtmlProgram();
    EXPECT_EQ(fixture("exit_with.exe"), browsers::getDefaultBrowserPath());
    EXPECT_EQ(0, tempPagesLeft());
}

// The user owns the temporary folder: a file that the elevated lookup made and
// deleted there by name could have been swapped for a link to any file first
// (which the deletion would then take). The lookup makes, and so deletes,
// nothing there at all.
TEST(Browsers, TheLookupMakesNoFileInTheTemporaryFolder) {
    registerHtmlProgram();
    const std::string folder = SysInfo::getTempDir();
    // The watch must exist before the lookup, since it reports only later changes. It covers
    // subfolders (TRUE) and fires on files created, deleted or renamed.
    const HANDLE change =
        FindFirstChangeNotificationA(folder.c_str(), TRUE, FILE_NOTIFY_CHANGE_FILE_NAME);
    ASSERT_NE(INVALID_HANDLE_VALUE, change);
    EXPECT_EQ(fixture("exit_with.exe"), browsers::getDefaultBrowserPath());
    // Running into the timeout is the pass; half a second gives a late notification time to
    // arrive. Another program that makes a file there meanwhile fails the test as well.
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(change, 500))
        << "a file was made or deleted below " << folder;
    FindCloseChangeNotification(change);
}

TEST(Browsers, NoProgramForWebPagesThrowsAndLeavesNoTemporaryPage) {
    unregisterHtml();
    LogTail log;
    try {
        browsers::getDefaultBrowserPath();
        // Reached only when nothing was thrown; without it a lookup that succeeds would slip
        // through the try block.
        ADD_FAILURE() << "a default browser was found";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("cannot find default browser", e.what());
    }
    EXPECT_TRUE(log.has("ERROR: AssocQueryString failed with ")) << log.text();
    EXPECT_EQ(0, tempPagesLeft());

    // The same missing program, seen through launchDefault: the exception's text becomes an ERROR
    // record and the result is false.
    EXPECT_FALSE(browsers::launchDefault("http://www.teko.example/"));
    EXPECT_TRUE(log.has("ERROR: cannot find default browser"));
    // Puts the registration back for whatever runs next.
    registerHtmlProgram();
}

TEST(Browsers, LaunchDefaultOpensTheAddressInTheDefaultBrowser) {
    registerHtmlProgram();
    // With this set, ExecProcessAsDesktopUser starts the fixture with the quoted program and the
    // arguments instead of asking the desktop's shell.
    Executor::setDesktopShellForTesting(fixture("fake_shell.exe"));
    // Whatever the address holds, the browser gets it as one argument.
    for (const char* url : {"http://www.teko.example/verify9/?src=install",
                            "http://www.teko.example/a b\" -new-window \"file:///C:/x\\"}) {
        Record record("browser_launch");
        EXPECT_TRUE(browsers::launchDefault(url));
        EXPECT_NE(std::string::npos, record.text().find("program=" + fixture("exit_with.exe") +
                                                        "\nargs=" + quoteArgument(url) + "\n"))
            << record.text();
    }
    Executor::setDesktopShellForTesting("");
}

TEST(Browsers, LaunchDefaultIsFalseWhenTheDesktopLaunchFails) {
    registerHtmlProgram();
    // The default browser is still registered, so the lookup succeeds and only the launch can
    // fail.
    Executor::setDesktopShellForTesting(joinPath(SysInfo::getTempDir(), "no_such_shell.exe"));
    LogTail log;
    EXPECT_FALSE(browsers::launchDefault("http://www.teko.example/"));
    Executor::setDesktopShellForTesting("");
    EXPECT_TRUE(log.has("ERROR: execAsDesktopUser failed")) << log.text();
}

TEST(Browsers, InstalledBrowsersAreFoundByTheirRegistryNames) {
    struct Case {
        const char* subkeys[3];
        bool ie, firefox, chrome;
    };
    // Names match without regard to case. Chrome needs only the beginning "Google Chrome", so
    // "google chrome.QWERTY123" and "GOOGLE CHROMEX" count while "Google Chrom" is one letter
    // short; "Firefox" without .EXE is not enough.
    const Case cases[] = {
        {{"IEXPLORE.EXE", nullptr, nullptr}, true, false, false},
        {{"FIREFOX.EXE", "Google Chrome", nullptr}, false, true, true},
        {{"iexplore.exe", "google chrome.QWERTY123", nullptr}, true, false, true},
        {{"Chrome", "Google Chrom", "Firefox"}, false, false, false},
        {{"GOOGLE CHROMEX", nullptr, nullptr}, false, false, true},
    };
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        const bool use32BitView = view == KEY_WOW64_32KEY;
        for (const Case& c : cases) {
            // Clears the names of the case before, which would otherwise still be found.
            removeTree(HKEY_LOCAL_MACHINE, "Software\\Clients", "StartMenuInternet", view);
            std::string names;
            for (const char* subkey : c.subkeys) {
                if (subkey != nullptr) {
                    // The value is "x" throughout, so only the subkey names can change the
                    // results.
                    setDefault(HKEY_LOCAL_MACHINE, std::string(kStartMenuInternet) + "\\" + subkey,
                               "x", view);
                    names += std::string(subkey) + ";";
                }
            }
            EXPECT_EQ(c.ie, browsers::isInstalled(browsers::kInternetExplorer, use32BitView))
                << names;
            EXPECT_EQ(c.firefox, browsers::isInstalled(browsers::kFirefox, use32BitView)) << names;
            EXPECT_EQ(c.chrome, browsers::isInstalled(browsers::kChrome, use32BitView)) << names;
        }
    }
}

TEST(Browsers, UnknownIdOrMissingKeyIsFalseWithOneErrorRecordEach) {
    // The key has to exist in the 64-bit view that the next calls read, so that they fail for
    // their id and not for a missing key.
    setDefault(HKEY_LOCAL_MACHINE, std::string(kStartMenuInternet) + "\\IEXPLORE.EXE", "x",
               KEY_WOW64_64KEY);
    {
        LogTail log;
        EXPECT_FALSE(browsers::isInstalled(3, false));
        EXPECT_FALSE(browsers::isInstalled(-1, false));
        EXPECT_EQ(2, count(log.text(), "unexpected browserId")) << log.text();
        EXPECT_EQ(2, count(log.text(), "ERROR: "));
    }
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        removeTree(HKEY_LOCAL_MACHINE, "Software\\Clients", "StartMenuInternet", view);
    }
    LogTail log;
    for (bool use32BitView : {true, false}) {
        for (int id : {browsers::kInternetExplorer, browsers::kFirefox, browsers::kChrome}) {
            EXPECT_FALSE(browsers::isInstalled(id, use32BitView));
        }
    }
    // Two views times three ids make six calls with one record each; error 2 is
    // ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(6, count(log.text(), "ERROR: ")) << log.text();
    EXPECT_EQ(6, count(log.text(), "open key (Software\\Clients\\StartMenuInternet) error: 2"))
        << log.text();
}
