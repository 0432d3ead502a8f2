/*
 * Tests the removal on Windows or under Wine, from product codes up to the pages. The first tests
 * set up registry keys, files and a changed msiexec location and call the removal directly. The
 * sequence tests play page scripts through ScriptedPageHost and then look at the recorded calls
 * and the ping data. The BrowserPageHost tests load pages in a browser window, where PageRun runs
 * a page on a second thread and reports the load in the browser's place. Registry changes are
 * machine-wide, so the tests undo them.
 */
#include <gtest/gtest.h>
#include <exdispid.h>
#include <shlobj.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "foundation/file_path.h"
#include "htmlui/browser_control_win.h"
#include "platform/msiexec_win.h"
#include "platform/reg_key_win.h"
#include "platform/sys_info.h"
#include "scrub/inventory_win.h"
#include "scrub/ping_data.h"
#include "scrub/removal_dialogs_win.h"
#include "scrub/scripted_page_host_win.h"
#include "scrub/sequence_win.h"
#include "scrub/teko_scrub_win.h"
#include "support/eventually_win.h"
#include "support/htmlui_win.h"
#include "support/log_tail.h"
#include "support/processes_win.h"
#include "support/read_file.h"
#include "support/unix_link_win.h"

using tscrub::RuntimeEntry;
using tscrub::ScriptedPageHost;
using tscrub::TekoScrub;
using tscrub::TekoScrubPingData;

namespace {

const char kRuntimes[] = "Software\\TekoSoft\\Teko Runtime Environment";

// Registers release `version` in the 64-bit view for the test's lifetime.
class RegisteredRuntime {
  public:
    // The key is named by the release alone, without a build. Writing below HKEY_LOCAL_MACHINE
    // needs an elevated test run.
    explicit RegisteredRuntime(const std::string& version) : version(version) {
        RegKey key(RegKey::localMachine64(), std::string(kRuntimes) + "\\" + version,
                   RegKey::CreateForWrite);
        key.setString("TekoHome", "C:\\Program Files\\Teko\\tre" + version);
    }
    ~RegisteredRuntime() {
        // KEY_WOW64_64KEY picks the view the constructor wrote to, whatever the width of the test
        // program.
        RegDeleteKeyExA(HKEY_LOCAL_MACHINE, (std::string(kRuntimes) + "\\" + version).c_str(),
                        KEY_WOW64_64KEY, 0);
    }

  private:
    std::string version;
};

// flags is 1 for a plain runtime and 9 (1 + kInRemovalRange) for one that the list shows ticked at
// first.
RuntimeEntry entry(const char* version, int arch, int flags) {
    return RuntimeEntry{TekoVersion(version), arch, flags};
}

bool contains(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Two out-of-date runtimes that are not registered (their removal fails at
// once), the 1.7.0_51 one preselected.
const std::vector<RuntimeEntry> kOutOfDate = {entry("1.6.0_45", 32, 1), entry("1.7.0_51", 64, 9)};

}  // namespace

// The remover takes the place of msiexec and accepts just the scan code of update 7. The plain
// code of 1.8.0_40 is refused with 1605, so the scan starts at update 40 and counts down until a
// code is accepted: 40 to 7 makes 34 codes.
TEST(TekoScrub, ScanCodesFromTheUpdateDownAfterAnUnknownPlainCode) {
    RegisteredRuntime registered("1.8.0_40");
    std::vector<std::string> tried;
    const TekoScrub::ProductRemover remover = [&](const std::string& code, int& exitCode) {
        tried.push_back(code);
        exitCode = code == "{D3E07B19-5C8A-4E21-B64F-8A86418007FF}" ? 0 : 1605;
        return exitCode == 0;
    };
    int exitCode = -1;
    EXPECT_TRUE(TekoScrub::uninstallTREVersion("1.8.0_40", true, exitCode, remover));
    EXPECT_EQ(0, exitCode);
    ASSERT_EQ(1u + 34u, tried.size());  // the plain code, then updates 40 down to 7
    EXPECT_EQ("{D3E07B19-5C8A-4E21-B64F-8A86418040F0}", tried.front());
    EXPECT_EQ("{D3E07B19-5C8A-4E21-B64F-8A86418040FF}", tried[1]);

    // Nothing known: 41 scan attempts after the plain one, the last exit code kept.
    tried.clear();
    // With no code accepted the scan runs down to update 0, whose code ends in 18000FF. One plain
    // code and 41 scan codes make 42 attempts.
    const TekoScrub::ProductRemover unknown = [&](const std::string& code, int& exitCode) {
        tried.push_back(code);
        exitCode = 1605;
        return false;
    };
    testsupport::LogTail log;
    EXPECT_FALSE(TekoScrub::uninstallTREVersion("1.8.0_40", true, exitCode, unknown));
    EXPECT_EQ(1605, exitCode);
    EXPECT_EQ(42u, tried.size());
    EXPECT_EQ("{D3E07B19-5C8A-4E21-B64F-8A86418000FF}", tried.back());
    EXPECT_TRUE(log.has("Failed to uninstall 1.8.0_40 64bit failed with "));
}

// Shows two ways to end early. 1.6.0_05 is registered but older than 1.6.0_10, so its plain code
// is the sole attempt. 1.7.0_51 is not registered, so the remover is not called, the result is
// false and the exit code stays 0.
TEST(TekoScrub, ClassicReleasesAndUnregisteredReleases) {
    RegisteredRuntime registered("1.6.0_05");
    std::vector<std::string> tried;
    const TekoScrub::ProductRemover remover = [&](const std::string& code, int& exitCode) {
        tried.push_back(code);
        exitCode = 1605;
        return false;
    };
    int exitCode = 0;
    EXPECT_FALSE(TekoScrub::uninstallTREVersion("1.6.0_05", true, exitCode, remover));
    ASSERT_EQ(1u, tried.size());  // no scan before 1.6.0_10
    EXPECT_EQ("{64C5B3E1-27D9-40FA-9B6E-1D8C47160050}", tried[0]);

    tried.clear();
    exitCode = 0;
    EXPECT_FALSE(TekoScrub::uninstallTREVersion("1.7.0_51", true, exitCode, remover));
    EXPECT_TRUE(tried.empty());
    EXPECT_EQ(0, exitCode);
    EXPECT_FALSE(tscrub::isRuntimeRegistered("1.7.0_51", 64));
    EXPECT_TRUE(tscrub::isRuntimeRegistered("1.6.0_05", 64));
}

// A copy of the recording double under `path` for the test's lifetime.
class PlantedProgram {
  public:
    explicit PlantedProgram(const std::string& path) : path(path) {
        EXPECT_TRUE(CopyFileA(testsupport::fixture("exit_with.exe").c_str(), path.c_str(), FALSE))
            << path;
    }
    ~PlantedProgram() { DeleteFileA(path.c_str()); }

  private:
    std::string path;
};

// The product code belongs to no installed product, so the system's msiexec answers 1605. The test
// tells the programs apart by that code, by the empty record of the doubles and by the logged
// command line with the full MsiexecPath.
TEST(TekoScrub, MsiexecIsStartedByItsFullPathOnly) {
    // Doubles named as the removal once named msiexec, beside the program and in
    // the current folder, both of which come before the system in a bare name's search.
    const std::string cwd = joinPath(SysInfo::getTempDir(), "scrub current folder");
    CreateDirectoryA(cwd.c_str(), nullptr);
    char previous[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryA(cwd.c_str()));
    {
        // The block ends the doubles' lives first. A folder that holds a file, or that is still
        // the current folder, cannot be removed, so the copy goes, then the folder is left, then
        // it is deleted.
        PlantedProgram besideProgram(testsupport::fixture("MsiExec.exe"));
        PlantedProgram inCurrentFolder(joinPath(cwd, "MsiExec.exe"));
        testsupport::Record record("scrub-msiexec");
        testsupport::ScopedEnv exitCode0("TDS_FIXTURE_EXIT", "0");
        testsupport::LogTail log;
        int exitCode = 0;
        EXPECT_FALSE(
            TekoScrub::uninstallProduct("{D3E07B19-5C8A-4E21-B64F-8A86416045F0}", exitCode));
        EXPECT_EQ(1605, exitCode);  // ERROR_UNKNOWN_PRODUCT: Windows Installer's own answer
        EXPECT_EQ("", record.text()) << "a double ran";
        EXPECT_TRUE(log.has("INFO: Executor.exec(): \"" + MsiexecPath() +
                            "\" REBOOT=Suppress /x {D3E07B19-5C8A-4E21-B64F-8A86416045F0} /qn"));
    }
    SetCurrentDirectoryA(previous);
    RemoveDirectoryA(cwd.c_str());
}

// With Windows Installer's location pointed elsewhere, starting msiexec fails with a system error.
// uninstallTREVersion hands that error out as the exit code and leaves one line in TekoScrub.log,
// unless a link lies at that path.
TEST(TekoScrub, AMsiexecThatCannotStartIsAFailedRemoval) {
    // Windows Installer's folder names a folder without msiexec.exe.
    const RegKey installer(RegKey::localMachine(),
                           "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer",
                           RegKey::CreateForWrite);
    // The old location is kept and written back at the end, because the setting is machine-wide
    // and the test above needs the real msiexec.
    const std::string folder = installer.queryString("InstallerLocation", "");
    installer.setString("InstallerLocation", joinPath(SysInfo::getTempDir(), "no installer here"));
    const std::string removalLog = joinPath(SysInfo::getTempDir(), "TekoScrub.log");
    const std::string planted = joinPath(SysInfo::getTempDir(), "someone else's.log");
    // Without the registration the call would return false before msiexec is tried, as with the
    // unregistered 1.7.0_51 above, and the start would not be tested.
    RegisteredRuntime registered("1.8.0_40");
    // Elevated, in the user's temporary folder: a link planted at the removal
    // log gets nothing, and the removal fails just the same.
    enum Planted { nothing, hardLink, unixLink };  // a Unix link last: Wine deletes its target
    for (const Planted plant : {nothing, hardLink, unixLink}) {
        SCOPED_TRACE(plant);
        // The log path is cleared on each pass: the first pass leaves a real file there and the
        // second a hard link, and a new link cannot be created over an existing name.
        DeleteFileA(removalLog.c_str());
        // A hard link shares the planted file's content, so a log written through the link would
        // change the text that readFile(planted) returns below.
        testsupport::writeFile(planted, "someone else's file");
        if (plant == hardLink) {
            ASSERT_TRUE(CreateHardLinkA(removalLog.c_str(), planted.c_str(), nullptr));
        } else if (plant == unixLink) {
            ASSERT_TRUE(testsupport::plantUnixLink(planted, removalLog));
        }
        testsupport::LogTail log;
        int exitCode = 0;
        // The process goes on: a failed removal with the start's error as its exit
        // code, after one attempt (the scan codes would not start msiexec either).
        EXPECT_FALSE(TekoScrub::uninstallTREVersion("1.8.0_40", true, exitCode));
        EXPECT_TRUE(exitCode == ERROR_FILE_NOT_FOUND || exitCode == ERROR_PATH_NOT_FOUND)
            << exitCode;
        EXPECT_TRUE(log.has("Failed to uninstall 1.8.0_40 64bit failed with "));
        EXPECT_EQ("someone else's file", testsupport::readFile(planted));
        if (plant == nothing) {
            EXPECT_EQ("Cannot execute msiexec.exe", testsupport::readFile(removalLog));
        } else {
            EXPECT_TRUE(log.has("ERROR: Not writing the removal log: " + removalLog));
        }
    }
    installer.setString("InstallerLocation", folder);
    DeleteFileA(removalLog.c_str());
    DeleteFileA(planted.c_str());
}

// The release key's name carries 1.7.0_51 without a build; b13 comes from FullVersion in the MSI
// subkey. The list must have exactly one entry, so the test needs a machine with no other
// registered runtime in either view.
TEST(Inventory, BothViewsWithTheirFullVersions) {
    RegisteredRuntime registered("1.7.0_51");
    {
        RegKey msi(RegKey::localMachine64(), std::string(kRuntimes) + "\\1.7.0_51\\MSI",
                   RegKey::CreateForWrite);
        msi.setString("FullVersion", "1.7.0_51-b13");
    }
    const std::vector<RuntimeEntry> installed = tscrub::installedRuntimes();
    ASSERT_EQ(1u, installed.size());
    EXPECT_EQ(TekoVersion("1.7.0_51-b13"), installed[0].version);
    EXPECT_EQ(64, installed[0].arch);
    EXPECT_EQ(1, installed[0].flags);
    EXPECT_EQ("1.7.0_51", installed[0].releaseText());
    // The subkey goes first: the destructor of registered deletes the release key, and
    // RegDeleteKeyExA fails on a key that still has subkeys.
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, (std::string(kRuntimes) + "\\1.7.0_51\\MSI").c_str(),
                    KEY_WOW64_64KEY, 0);
}

// An empty file is enough, since its presence is what counts here and not its content. The machine
// must have no rule set at the start, because absence is checked first and the test deletes the
// file at the end.
TEST(Inventory, DeploymentRuleSetFile) {
    const std::string path = tscrub::deploymentRuleSetPath();
    EXPECT_NE(std::string::npos, path.find("\\Dovra\\Teko\\Deployment\\DeploymentRuleSet.tkz"));
    EXPECT_FALSE(tscrub::isDeploymentRuleSetPresent());
    const std::string dir = path.substr(0, path.rfind('\\'));
    SHCreateDirectoryExA(nullptr, dir.c_str(), nullptr);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    // The handle was opened without sharing, so it is closed before DeleteFileA, which would fail
    // on a file held open this way.
    CloseHandle(file);
    EXPECT_TRUE(tscrub::isDeploymentRuleSetPresent());
    DeleteFileA(path.c_str());
    EXPECT_FALSE(tscrub::isDeploymentRuleSetPresent());
}

// The text mixes a comment, a CRLF line, a blank line and a page without events, and three steps
// come out. The carriage return must not stay on manageListLink, or the dialog's comparison with
// the link name would fail.
TEST(ScriptedPageHost, StepsFromText) {
    const std::vector<ScriptedPageHost::Step> steps = ScriptedPageHost::parse(
        "# offer\n"
        "tekoscrub.html|a,manageListLink\r\n"
        "\n"
        "tekoscrub_versions.html|checkbox_clicked,01|next\n"
        "tekoscrub_progress.html\n");
    ASSERT_EQ(3u, steps.size());
    EXPECT_EQ("tekoscrub.html", steps[0].page);
    ASSERT_EQ(1u, steps[0].events.size());
    EXPECT_EQ("a", steps[0].events[0].first);
    EXPECT_EQ(std::vector<std::string>{"manageListLink"}, steps[0].events[0].second);
    ASSERT_EQ(2u, steps[1].events.size());
    EXPECT_EQ(std::vector<std::string>{"01"}, steps[1].events[0].second);
    EXPECT_TRUE(steps[1].events[1].second.empty());
    EXPECT_TRUE(steps[2].events.empty());
    EXPECT_THROW(ScriptedPageHost::parse("tekoscrub.html||next"), std::runtime_error);
}

// Cancel on the offer declines it: both runtimes become kept, the flag is set and no removal is
// tried. Kept entries without an attempt give -20 tokens and ua101.
TEST(RemovalSequence, RemindMeLaterKeepsEverything) {
    ScriptedPageHost host(ScriptedPageHost::parse("tekoscrub.html|cancel\n"));
    TekoScrubPingData data(kOutOfDate, entry("1.8.0_40-b26", 32, 1));
    tscrub::showSequence(host, kOutOfDate, data);
    EXPECT_EQ(0u, host.remainingSteps());
    EXPECT_TRUE(data.getIsIgnoredByUser());
    EXPECT_EQ(2u, data.getKeptVersions().size());
    EXPECT_TRUE(data.getUninstalledVersions().empty());
    EXPECT_EQ("untre~-20~1.6.0_45:32;untre~-20~1.7.0_51:64;uninstaller~ua101~XX",
              data.createUninstallPing());
}

// The script visits the list twice. On the first visit both boxes are ticked and the page is left
// with cancel, which returns to the offer without keeping the ticks. The later Uninstall on the
// offer works from the preselection, so 1.6.0_45 is kept and 1.7.0_51 goes to removal.
TEST(RemovalSequence, BackDropsTheChangedTicks) {
    ScriptedPageHost host(
        ScriptedPageHost::parse("tekoscrub.html|a,manageListLink\n"
                                "tekoscrub_versions.html|checkbox_clicked,11|cancel\n"
                                "tekoscrub.html|a,manageListLink\n"
                                "tekoscrub_versions.html|back\n"
                                "tekoscrub.html|next\n"
                                "tekoscrub_progress.html|next\n"));
    TekoScrubPingData data(kOutOfDate, entry("1.8.0_40-b26", 32, 1));
    tscrub::showSequence(host, kOutOfDate, data);
    EXPECT_EQ(0u, host.remainingSteps());
    const std::vector<std::string>& calls = host.getCalls();
    // The list comes back with the preselection, not the ticks of the first visit.
    EXPECT_EQ(2, std::count(calls.begin(), calls.end(),
                            "tekoscrub_versions.html: updateListItems('01');"));
    EXPECT_TRUE(
        contains(calls, "tekoscrub_versions.html: addListItem('0','Teko(TM) 6 Update 45');"));
    EXPECT_TRUE(
        contains(calls, "tekoscrub_versions.html: addListItem('1','Teko 7 Update 51 (64-bit)');"));
    // Only the preselected runtime is removed.
    EXPECT_TRUE(contains(calls, "tekoscrub_progress.html: showProgressView(1)"));
    EXPECT_TRUE(
        contains(calls, "tekoscrub_progress.html: setStatus('Teko 7 Update 51 (64-bit)','1','1')"));
    EXPECT_TRUE(contains(calls, "tekoscrub_progress.html: showProgressView(0)"));
    // The runtime is not registered, yet the attempt is entered, so it counts as tried.
    ASSERT_EQ(1u, data.getUninstalledVersions().size());
    EXPECT_EQ(TekoVersion("1.7.0_51"), data.getUninstalledVersions()[0].first.version);
    ASSERT_EQ(1u, data.getKeptVersions().size());
    EXPECT_FALSE(data.getIsIgnoredByUser());
}

// Leaving the list with next and no ticks keeps both runtimes but is not a declined offer, so
// getIsIgnoredByUser stays false. The ping is the same as after Remind Me Later, because kept
// runtimes without an attempt are enough for ua101.
TEST(RemovalSequence, NothingTickedMeansNoProgressPage) {
    ScriptedPageHost host(
        ScriptedPageHost::parse("tekoscrub.html|a,manageListLink\n"
                                "tekoscrub_versions.html|checkbox_clicked,00|next\n"));
    TekoScrubPingData data(kOutOfDate, entry("1.8.0_40-b26", 32, 1));
    tscrub::showSequence(host, kOutOfDate, data);
    EXPECT_EQ(0u, host.remainingSteps());
    EXPECT_FALSE(contains(host.getCalls(), "show tekoscrub_progress.html"));
    EXPECT_EQ(2u, data.getKeptVersions().size());
    EXPECT_FALSE(data.getIsIgnoredByUser());
    EXPECT_EQ("untre~-20~1.6.0_45:32;untre~-20~1.7.0_51:64;uninstaller~ua101~XX",
              data.createUninstallPing());
}

// Both runtimes are ticked and tried in list order, with setStatus given the name, the position
// and the total: '1','2' and then '2','2'. Both removals fail because neither runtime is
// registered, and the summary opened by viewListLink shows them as remaining.
TEST(RemovalSequence, AFailedRemovalIsRemainingInTheSummary) {
    ScriptedPageHost host(
        ScriptedPageHost::parse("tekoscrub.html|a,manageListLink\n"
                                "tekoscrub_versions.html|checkbox_clicked,11|next\n"
                                "tekoscrub_progress.html|a,viewListLink\n"
                                "tekoscrub_complete.html|next\n"));
    testsupport::LogTail log;
    TekoScrubPingData data(kOutOfDate, entry("1.8.0_40-b26", 32, 1));
    tscrub::showSequence(host, kOutOfDate, data);
    EXPECT_EQ(0u, host.remainingSteps());
    const std::vector<std::string>& calls = host.getCalls();
    EXPECT_TRUE(
        contains(calls, "tekoscrub_progress.html: setStatus('Teko(TM) 6 Update 45','1','2')"));
    EXPECT_TRUE(
        contains(calls, "tekoscrub_progress.html: setStatus('Teko 7 Update 51 (64-bit)','2','2')"));
    EXPECT_TRUE(contains(
        calls, "tekoscrub_complete.html: addListItem('remainingList', 'Teko(TM) 6 Update 45');"));
    EXPECT_EQ(2u, data.getUninstalledVersions().size());  // both attempted, neither registered
    EXPECT_TRUE(log.has("Out-of-date Teko uninstall error: 1.6.0_45"));
    EXPECT_TRUE(log.has("Out-of-date Teko remaining: 1.7.0_51"));
}

// In the first case the offer does not run, so both runtimes stay undecided at -22. In the second
// the offer is accepted: 1.6.0_45 is kept, 1.7.0_51 is tried (unregistered, so exit code 0), and
// then the completed progress page meets a step for the summary. showSequence lets the error out
// and leaves undecided runtimes as they are.
TEST(RemovalSequence, AStepForAnotherPageEndsTheFeatureWithItsData) {
    // A page that does not behave as the flow expects ends the flow with an error
    // (runSequence logs it); the ping data keeps everything decided and done before.
    const struct {
        const char* script;
        const char* failure;  // the error's text
        const char* ping;     // the data afterwards
    } cases[] = {
        {"tekoscrub_versions.html|next\n",
         "scripted step for tekoscrub_versions.html but tekoscrub.html runs",
         "untre~-22~1.6.0_45:32;untre~-22~1.7.0_51:64;uninstaller~ua100~XX"},  // nothing decided
        {"tekoscrub.html|next\n"
         "tekoscrub_complete.html|next\n",
         "scripted step for tekoscrub_complete.html but tekoscrub_progress.html runs",
         "untre~-20~1.6.0_45:32;untre~0~1.7.0_51:64;uninstaller~ua100~XX"},  // 1 kept, 1 gone
    };
    for (const auto& c : cases) {
        ScriptedPageHost host(ScriptedPageHost::parse(c.script));
        TekoScrubPingData data(kOutOfDate, entry("1.8.0_40-b26", 32, 1));
        try {
            tscrub::showSequence(host, kOutOfDate, data);
            ADD_FAILURE() << "no error: " << c.script;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(c.failure, e.what()) << c.script;
        }
        EXPECT_EQ(c.ping, data.createUninstallPing()) << c.script;
        EXPECT_FALSE(data.getIsIgnoredByUser()) << c.script;
    }
}

namespace {

// Runs the pages of the script, and fails the page `failing` where the browser
// would fail it (its load or its run).
class FailingPageHost : public ScriptedPageHost {
  public:
    FailingPageHost(const std::string& steps, const std::string& failing)
        : ScriptedPageHost(ScriptedPageHost::parse(steps)), failing(failing) {}
    int run(tscrub::RemovalPage& page) override {
        // The failure comes before the base class takes a step, so a case's steps name just the
        // pages before the failing one and remainingSteps ends at 0.
        failIfNamed(page);
        return ScriptedPageHost::run(page);
    }
    // The progress page is opened with show while removals go on, so both ways of opening a page
    // need the check.
    void show(tscrub::RemovalPage& page) override {
        failIfNamed(page);
        ScriptedPageHost::show(page);
    }

  private:
    void failIfNamed(tscrub::RemovalPage& page) {
        if (page.getPageName() == failing) {
            throw std::runtime_error("page load failed");
        }
    }
    std::string failing;
};

}  // namespace

// Where showSequence leaves undecided runtimes at -22, offerRemoval turns them into kept ones when
// a page fails and then lets the error through. The out-of-date pair thus gets -20, while
// 1.8.0_51, which is installed but not offered, stays at -22 and leads the text.
TEST(RemovalSequence, AFailingPageLeavesTheOutOfDateRuntimesKeptInThePing) {
    std::vector<RuntimeEntry> installed = kOutOfDate;
    installed.push_back(entry("1.8.0_40-b26", 32, 1));  // the runtime being installed
    installed.push_back(entry("1.8.0_51", 64, 1));      // secure
    const std::string kept = "untre~-22~1.8.0_51:64;untre~-20~1.6.0_45:32;untre~-20~1.7.0_51:64;";
    const struct {
        const char* what;
        const char* steps;
        const char* failing;
        bool ruleSet;
        const char* ping;
    } cases[] = {
        {"the offer", "", "tekoscrub.html", false, "uninstaller~ua101~XX"},
        {"the list", "tekoscrub.html|a,manageListLink\n", "tekoscrub_versions.html", false,
         "uninstaller~ua101~XX"},
        // 1.6.0_45 is kept unticked before the progress page fails; 1.7.0_51 was never tried.
        {"the progress", "tekoscrub.html|next\n", "tekoscrub_progress.html", false,
         "uninstaller~ua101~XX"},
        {"the rule-set information", "", "tekoscrub_drs.html", true, nullptr},
    };
    const std::string ruleSet = tscrub::deploymentRuleSetPath();
    SHCreateDirectoryExA(nullptr, ruleSet.substr(0, ruleSet.rfind('\\')).c_str(), nullptr);
    for (const auto& c : cases) {
        if (c.ruleSet) {
            CloseHandle(CreateFileA(ruleSet.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        }
        FailingPageHost host(c.steps, c.failing);
        TekoScrubPingData data(installed, entry("1.8.0_40-b26", 32, 1));
        EXPECT_THROW(tscrub::offerRemoval(host, kOutOfDate, data), std::runtime_error) << c.what;
        DeleteFileA(ruleSet.c_str());
        EXPECT_EQ(0u, host.remainingSteps()) << c.what;
        // The ping says ua101 when an offer, list or progress page fails, just as after a declined
        // offer, so this flag is what tells the two apart.
        EXPECT_FALSE(data.getIsIgnoredByUser()) << c.what << ": the user declined nothing";
        EXPECT_TRUE(data.getUninstalledVersions().empty()) << c.what;
        if (c.ping != nullptr) {
            EXPECT_EQ(kept + c.ping, data.createUninstallPing()) << c.what;
        } else {
            EXPECT_TRUE(data.getIsDrs()) << c.what;
            EXPECT_EQ("uninstaller~ua102~XX", data.createUninstallPing()) << c.what;
        }
    }
}

// The status call comes before its removal, so at '2','2' 1.6.0_45 has been tried and 1.7.0_51 has
// not. offerRemoval keeps the second and must not also keep the first, which would put one runtime
// into the ping twice.
TEST(RemovalSequence, AFailingPageAfterARemovalKeepsOnlyWhatWasNotTried) {
    // Both ticked; the progress page's status call fails before the second removal.
    class StatusFails : public ScriptedPageHost {
      public:
        StatusFails()
            : ScriptedPageHost(
                  ScriptedPageHost::parse("tekoscrub.html|a,manageListLink\n"
                                          "tekoscrub_versions.html|checkbox_clicked,11|next\n")) {}
        void exec(tscrub::RemovalPage& page, const std::string& script) override {
            ScriptedPageHost::exec(page, script);
            if (script.find("setStatus(") == 0 && script.find("'2','2'") != std::string::npos) {
                throw std::runtime_error("action failed");
            }
        }
    } host;
    TekoScrubPingData data(kOutOfDate, entry("1.8.0_40-b26", 32, 1));
    EXPECT_THROW(tscrub::offerRemoval(host, kOutOfDate, data), std::runtime_error);
    ASSERT_EQ(1u, data.getUninstalledVersions().size());
    EXPECT_EQ(TekoVersion("1.6.0_45"), data.getUninstalledVersions()[0].first.version);
    ASSERT_EQ(1u, data.getKeptVersions().size());
    EXPECT_EQ(TekoVersion("1.7.0_51"), data.getKeptVersions()[0].version);
}

namespace {

// A product page in the product's host whose navigation error is left
// unanswered: the test program carries no pages, so Wine fails the navigation
// at once, and the test then reports the document complete as the browser would.
template <class Page>
class WithoutNavigationError : public Page {
  public:
    explicit WithoutNavigationError(tscrub::PageHost& host) : Page(host) {}
    void onNavigateError(VARIANT&) override {}
};

// host.run(page) on a thread of its own, as the installer's main thread runs it
// while the UI thread serves the page.
class PageRun {
  public:
    PageRun(tscrub::PageHost& host, tscrub::RemovalPage& page) : page(page) {
        // The thread starts in the body and not in the initializer list: done is declared after
        // thread and must be 0 before the new thread can set it. The lambda goes through
        // this->page because the parameter page is not captured.
        thread = std::thread([this, &host] {
            try {
                host.run(this->page);
            } catch (const std::exception& e) {
                // An exception that left the thread function would terminate the test program. Its
                // text is stored before done is set, so an ended run has its error in place.
                error = e.what();
            }
            done = 1;
        });
    }
    ~PageRun() {
        // join waits for host.run to return, so a page that still waits is first reported as
        // loaded and then closed. The qualified call to Dialog::onLoadComplete skips the page's
        // own override, whose script calls could fail again.
        if (!ended(0)) {
            // Still waiting for the page: release it so that the test can end.
            htmluitest::onUiThread(uiThread, [this] { page.::ui::Dialog::onLoadComplete(); });
            page.endDialog(::ui::Dialog::kClosed);
        }
        thread.join();
    }
    // The browser reports the document complete to the page, once it has asked for it.
    bool completeLoad() {
        // The window and its control appear at some time after the thread has started, so the UI
        // thread is asked again until the control exists and reports to this page. Without the
        // handler check the event could arrive while another page is still being served.
        bool delivered = false;
        testsupport::eventually([&] {
            htmluitest::onUiThread(uiThread, [&] {
                ::ui::BrowserControl* control = page.getWindow().getBrowserControl();
                if (control != nullptr && control->getHandler() == &page) {
                    DISPPARAMS none = {nullptr, nullptr, 0, 0};
                    static_cast<DWebBrowserEvents2*>(control)->Invoke(
                        DISPID_DOCUMENTCOMPLETE, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr,
                        nullptr, nullptr);
                    delivered = true;
                }
            });
            return delivered;
        });
        return delivered;
    }
    bool ended(DWORD withinMs) {
        return testsupport::eventually([this] { return done != 0; }, withinMs);
    }

    std::string error;

  private:
    tscrub::RemovalPage& page;
    ::ui::UIThread uiThread;
    std::thread thread;
    volatile LONG done = 0;
};

}  // namespace

// The offer is left out because it makes no script call of its own when it loads. The list,
// summary and information pages get one runtime each, since an empty list would load without a
// call; the progress page calls showProgressView in either state.
TEST(BrowserPageHost, APageWhoseScriptCannotRunEndsItsRunWithAnError) {
    // Wine has no HTML engine: every script call of a page fails, as one fails on
    // Windows without a document or with a script error.
    tscrub::BrowserPageHost host;
    WithoutNavigationError<tscrub::ui::TekoScrubVersionsDialog> versions(host);
    versions.items = {{true, entry("1.7.0_51", 64, 9)}};
    WithoutNavigationError<tscrub::ui::TekoScrubProgressDialog> progress(host);
    WithoutNavigationError<tscrub::ui::TekoScrubCompleteDialog> summary(host);
    summary.removed = {entry("1.7.0_51", 64, 9)};
    WithoutNavigationError<tscrub::ui::TekoScrubDRSDialog> information(host);
    information.versions = {entry("1.6.0_45", 32, 1)};
    tscrub::RemovalPage* pages[] = {&versions, &progress, &summary, &information};
    for (tscrub::RemovalPage* page : pages) {
        testsupport::LogTail log;
        PageRun run(host, *page);
        ASSERT_TRUE(run.completeLoad()) << page->getPageName();
        // Well inside the load bound: the failed call itself ends the wait.
        EXPECT_TRUE(run.ended(testsupport::kBoundMs)) << page->getPageName() << " still waits";
        EXPECT_EQ("page load failed", run.error) << page->getPageName();
        EXPECT_TRUE(log.has("\tERROR: Exception with message 'JScript execution error' caught"))
            << page->getPageName();
        // The failed call comes before the page is shown, so no window may be visible.
        EXPECT_FALSE(IsWindowVisible(page->getWindow().getHwnd())) << page->getPageName();
    }
}

// The dialog object is used twice. With an empty versions list its first load succeeds and the
// window appears; the entry added later makes the second load call addListItem, which fails. The
// error is "page failed" rather than "page load failed" because the page already counted as
// loaded.
TEST(BrowserPageHost, APageLoadedAgainWhoseScriptCannotRunEndsItsRun) {
    // The first run loads the page without a script call; the second loads it
    // again into the window already shown once, and its call fails there.
    tscrub::BrowserPageHost host;
    WithoutNavigationError<tscrub::ui::TekoScrubDRSDialog> information(host);
    {
        PageRun first(host, information);
        ASSERT_TRUE(first.completeLoad());
        ASSERT_TRUE(testsupport::eventually(
            [&] { return IsWindowVisible(information.getWindow().getHwnd()) != FALSE; }));
        information.endDialog(::ui::Dialog::kNext);
        ASSERT_TRUE(first.ended(testsupport::kBoundMs));
        EXPECT_EQ("", first.error);
    }
    information.versions = {entry("1.6.0_45", 32, 1)};
    testsupport::LogTail log;
    PageRun second(host, information);
    // Shown at once (the page counts as loaded from the first run); then the browser reports the
    // new load.
    ASSERT_TRUE(testsupport::eventually(
        [&] { return IsWindowVisible(information.getWindow().getHwnd()) != FALSE; }));
    ASSERT_TRUE(second.completeLoad());
    EXPECT_TRUE(second.ended(testsupport::kBoundMs))
        << "the page waits for a person who cannot go on";
    EXPECT_EQ("page failed", second.error);
    EXPECT_TRUE(log.has("\tERROR: Exception with message 'JScript execution error' caught"));
    EXPECT_FALSE(IsWindowVisible(information.getWindow().getHwnd()));
}

// No load is reported here, so the 300 ms bound ends the wait. The clock starts before the run, so
// the measured time covers the whole bound, and kBoundMs just caps the test's own waiting.
TEST(BrowserPageHost, APageThatNeverLoadsEndsItsRunAfterTheLoadBound) {
    tscrub::BrowserPageHost host;
    WithoutNavigationError<tscrub::ui::TekoScrubDialog> offer(host);
    offer.setLoadBound(300);
    testsupport::LogTail log;
    const ULONGLONG start = GetTickCount64();
    PageRun run(host, offer);
    EXPECT_TRUE(run.ended(testsupport::kBoundMs));
    EXPECT_GE(GetTickCount64() - start, 300u);
    EXPECT_EQ("page load timed out", run.error);
    EXPECT_TRUE(log.has("tekoscrub.html did not load within 300 ms"));
}

// Unlike in the tests above, the page keeps its own navigation error handler and the call runs on
// the test's thread. The time limit allows the full load bound plus 5 seconds. Nothing was
// declined, but offerRemoval keeps both runtimes after the failure, hence -20 and ua101.
TEST(BrowserPageHost, AnOfferThatCannotLoadEndsTheRemovalWithItsData) {
    // The product's pages in the product's host; the test program has no pages,
    // so the navigation fails as a missing or broken page would.
    tscrub::BrowserPageHost host;
    TekoScrubPingData data(kOutOfDate, entry("1.8.0_40-b26", 32, 1));
    const ULONGLONG start = GetTickCount64();
    EXPECT_THROW(tscrub::offerRemoval(host, kOutOfDate, data), std::runtime_error);
    EXPECT_LT(GetTickCount64() - start, ULONGLONG(::ui::Dialog::kLoadBoundMs) + 5000);
    EXPECT_EQ("untre~-20~1.6.0_45:32;untre~-20~1.7.0_51:64;uninstaller~ua101~XX",
              data.createUninstallPing());
}
