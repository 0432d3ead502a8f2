/*
 * Runs the registry and file side of the runtime lookup against the real HKEY_LOCAL_MACHINE, so
 * the process needs the right to write there. Tests plant release keys, call the public functions,
 * and compare the entries, the log and the files left behind. The fixture removes the TekoSoft key
 * from both views before and after a test and restores the simulated system and process width. The
 * tests of the baseline file also change whom the folder check trusts, which the fixture does not
 * undo, so they do it themselves.
 */
#include "platform/teko_environment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "foundation/file_path.h"
#include "platform/admin_only_win.h"
#include "platform/reg_key_win.h"
#include "platform/sys_info.h"
#include "support/access_list_win.h"
#include "support/log_tail.h"
#include "support/processes_win.h"
#include "support/read_file.h"
#include "support/unix_link_win.h"

using testsupport::readFile;

namespace {

const char kRuntimes[] = "SOFTWARE\\TekoSoft\\Teko Runtime Environment";
const char kKits[] = "SOFTWARE\\TekoSoft\\Teko Development Kit";

// Deletes the TekoSoft tree of one registry view. The view flag goes into the opening of SOFTWARE
// and the delete works from that handle, which is why clean calls this once per view. An absent
// tree is no error, as the result of the delete is ignored.
void removeTekoSoft(REGSAM view) {
    HKEY software = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_ALL_ACCESS | view, &software) ==
        ERROR_SUCCESS) {
        RegDeleteTreeA(software, "TekoSoft");
        RegCloseKey(software);
    }
}

// Registers a release the way an installation does; null values are left out.
void registerRelease(const RegKey& root, const char* product, const char* name, const char* home,
                     const char* fullVersion = nullptr, const char* mode = nullptr) {
    // The product key is created first and the release under it. CreateForWrite also accepts keys
    // that exist, so a second call for the same name adds or replaces values, which the
    // FindTekoHome test relies on.
    RegKey release(RegKey(root, product, RegKey::CreateForWrite), name, RegKey::CreateForWrite);
    if (home != nullptr) {
        release.setString("TekoHome", home);
    }
    // The MSI subkey is made when at least one of its values is given. A release with neither
    // takes the path in detectTeko where the key name stays the version.
    if (fullVersion != nullptr || mode != nullptr) {
        RegKey msi(release, "MSI", RegKey::CreateForWrite);
        if (fullVersion != nullptr) {
            msi.setString("FullVersion", fullVersion);
        }
        if (mode != nullptr) {
            msi.setString("MODE", mode);
        }
    }
}

// Flattens a list into one string, so a single expectation covers order, kind, width, version,
// home and flags. A 32-bit kit reads "tdk32 1.7.0_80 C:\tdk32 static kit; ".
std::string describe(const std::vector<InstalledRuntime>& list) {
    std::ostringstream text;
    for (const InstalledRuntime& entry : list) {
        text << entry.kind << entry.arch << " " << entry.version.toString() << " " << entry.home
             << (entry.isStatic ? " static" : "") << (entry.isTre ? "" : " kit") << "; ";
    }
    return text.str();
}

class TekoEnvironmentTest : public ::testing::Test {
  protected:
    // Cleaning up front as well removes what an aborted earlier run left in the registry.
    void SetUp() override { clean(); }
    void TearDown() override {
        clean();
        SysInfo::resetOsForTesting();
        // The width is shared state in SysInfo; pointer size gives back the real one for this
        // build.
        SysInfo::setNative64BitProcessForTesting(sizeof(void*) == 8);
    }
    static void clean() {
        removeTekoSoft(KEY_WOW64_32KEY);
        removeTekoSoft(KEY_WOW64_64KEY);
    }
};

}  // namespace

// Seven keys go in and four entries come out: "1.8" is skipped for its length, while 1.8.0_31 and
// "junk" fail inside the guarded part and are logged.
TEST_F(TekoEnvironmentTest, ReleasesOfOneViewWithTheirVersionsAndModes) {
    const RegKey& hklm64 = RegKey::localMachine64();
    registerRelease(hklm64, kRuntimes, "1.8", nullptr);  // family key: no home, never examined
    registerRelease(hklm64, kRuntimes, "1.8.0", "C:\\tre180");
    registerRelease(hklm64, kRuntimes, "1.8.0_31", nullptr, "1.8.0_31-b13");  // broken: no home
    registerRelease(hklm64, kRuntimes, "1.8.0_40", "C:\\tre180_40", "1.8.0_40-b26", "s");
    // An empty FullVersion falls back to the key name, and a MODE other than "s" in either case
    // leaves the runtime not static.
    registerRelease(hklm64, kRuntimes, "1.8.0_45", "C:\\tre180_45", "", "X");
    registerRelease(hklm64, kRuntimes, "1.8.0_60", "C:\\tre180_60", nullptr, "S");
    registerRelease(hklm64, kRuntimes, "junk", "C:\\junk");  // not a version: left out as well

    testsupport::LogTail log;
    const std::vector<InstalledRuntime> found = TekoEnvironment::installedTre(64);
    EXPECT_EQ(
        "tre64 1.8.0 C:\\tre180; tre64 1.8.0_40-b26 C:\\tre180_40 static; tre64 1.8.0_45 "
        "C:\\tre180_45; "
        "tre64 1.8.0_60 C:\\tre180_60 static; ",
        describe(found));
    // One error is the missing TekoHome of 1.8.0_31, the other the version "junk". The family key
    // adds none because it is skipped before its values are read.
    EXPECT_EQ(2, log.count("ERROR")) << log.text();
    // Error 2 is ERROR_FILE_NOT_FOUND, which Windows returns for a value that does not exist.
    EXPECT_NE(std::string::npos, log.text().find("query value (TekoHome) error: 2")) << log.text();
    EXPECT_NE(std::string::npos, log.text().find("detectTeko")) << log.text();
    // Entry 1 is 1.8.0_40. Its key name has no build, so 26 can come just from FullVersion.
    EXPECT_EQ(26, found[1].version.build());

    EXPECT_TRUE(TekoEnvironment::installedTre(32).empty());  // nothing in the other view
}

TEST_F(TekoEnvironmentTest, DetectOrderAcrossViewsAndKinds) {
    // Kits are registered before runtimes and the 64-bit view before the 32-bit one, the reverse
    // of what is expected back, so the result shows the grouping done by detect and not the order
    // of registration.
    registerRelease(RegKey::localMachine64(), kKits, "1.8.0_40", "C:\\tdk64");
    registerRelease(RegKey::localMachine64(), kRuntimes, "1.8.0_40", "C:\\tre64");
    registerRelease(RegKey::localMachine32(), kKits, "1.7.0_80", "C:\\tdk32");
    registerRelease(RegKey::localMachine32(), kRuntimes, "1.6.0_45", "C:\\tre32");

    using namespace TekoEnvironment;
    EXPECT_EQ(
        "tre32 1.6.0_45 C:\\tre32; tdk32 1.7.0_80 C:\\tdk32 static kit; tre64 1.8.0_40 C:\\tre64; "
        "tdk64 1.8.0_40 C:\\tdk64 static kit; ",
        describe(detect(DetectTre | DetectTdk | Detect32BitView | Detect64BitView)));
    EXPECT_EQ("tre32 1.6.0_45 C:\\tre32; ", describe(installedTre(32)));
    EXPECT_EQ("tdk64 1.8.0_40 C:\\tdk64 static kit; ",
              describe(detect(DetectTdk | Detect64BitView)));

    // 32-bit Windows has no 64-bit view: asking for it finds nothing and is no error.
    SysInfo::setIs64BitOsForTesting(false);
    testsupport::LogTail log;
    EXPECT_EQ("", describe(installedTre(64)));
    EXPECT_EQ("tre32 1.6.0_45 C:\\tre32; ",
              describe(detect(DetectTre | Detect32BitView | Detect64BitView)));
    EXPECT_EQ(0, log.count("ERROR"));
}

TEST_F(TekoEnvironmentTest, OnlyTwoWidthsExist) {
    try {
        TekoEnvironment::installedTre(48);
        FAIL() << "48 accepted";
    } catch (const std::runtime_error& e) {
        // Just the end of the message is compared, so text placed ahead of it by the throwing
        // macro does not matter.
        const std::string text = e.what();
        const std::string tail = "unexpected arch: 48";
        EXPECT_EQ(tail, text.substr(text.size() - tail.size())) << text;
    }
}

// The home of this installer's release, in both process widths' views.
TEST_F(TekoEnvironmentTest, FindTekoHomeInTheProcessView) {
    for (bool native64 : {true, false}) {
        SCOPED_TRACE(native64 ? "64-bit process" : "32-bit process");
        // The fixture cleans once per test, so each pass of the loop needs its own clean start.
        // Within a pass the steps build on one another, from no product key to a usable home.
        clean();
        SysInfo::setNative64BitProcessForTesting(native64);
        const RegKey& own = native64 ? RegKey::localMachine64() : RegKey::localMachine32();
        const RegKey& other = native64 ? RegKey::localMachine32() : RegKey::localMachine64();

        char home[MAX_PATH] = {};
        unsigned long size = sizeof home;
        testsupport::LogTail log;
        EXPECT_FALSE(FindTekoHome(home, &size));
        EXPECT_NE(std::string::npos,
                  log.text().find("INFO: ERROR: FindTekoHome Open(TREMAINKEY) failed."))
            << log.text();

        // The other view holds the right release and the own view a different one, so a success
        // here would mean that FindTekoHome crossed views or settled for another release. The main
        // key now exists, which moves the failure on to the version key.
        registerRelease(other, kRuntimes, "1.8.0_40", "C:\\wrong view");
        registerRelease(own, kRuntimes, "1.8.0_31", "C:\\older");
        EXPECT_FALSE(FindTekoHome(home, &size));
        EXPECT_NE(std::string::npos,
                  log.text().find("INFO: ERROR: FindTekoHome Open(version) failed."))
            << log.text();

        // The release key now opens but has no TekoHome, so the third and last lookup is the one
        // that fails.
        registerRelease(own, kRuntimes, "1.8.0_40", nullptr);
        EXPECT_FALSE(FindTekoHome(home, &size));
        EXPECT_NE(std::string::npos,
                  log.text().find("FindTekoHome QueryStringValue(TekoHome) failed."))
            << log.text();
        EXPECT_NE(std::string::npos, log.text().find("(FindTekoHome)]")) << log.text();

        registerRelease(own, kRuntimes, "1.8.0_40", "C:\\Program Files\\Teko\\tre1.8.0_40\\");
        // The size is both input and output, so it is set to the full capacity again before the
        // call that must succeed.
        size = sizeof home;
        ASSERT_TRUE(FindTekoHome(home, &size));
        EXPECT_STREQ("C:\\Program Files\\Teko\\tre1.8.0_40", home);
        EXPECT_EQ(strlen(home) + 1, size);
        // The backslash is gone from the registry as well.
        EXPECT_EQ("C:\\Program Files\\Teko\\tre1.8.0_40",
                  RegKey(RegKey(own, kRuntimes), "1.8.0_40").queryString("TekoHome"));

        // A buffer too small for the home is a failure, not a cut path.
        char tiny[8] = {};
        // The home has 33 characters by now and needs 34 bytes with its NUL, against the 8
        // offered.
        unsigned long tinySize = sizeof tiny;
        EXPECT_FALSE(FindTekoHome(tiny, &tinySize));
    }
}

TEST_F(TekoEnvironmentTest, DynamicBaselineIsSwitchedOffOnce) {
    // Every folder under Wine is the Wine user's: trusted here as Administrators
    // are on Windows.
    trustAlsoForTesting(testsupport::kWineUserSid);
    testsupport::LogTail log;
    // No release is registered yet, so the call ends at FindTekoHome and looks at no folder.
    EXPECT_FALSE(disableDynamicBaselining());
    EXPECT_NE(std::string::npos, log.text().find("Cannot determine TekoHome.")) << log.text();

    const std::string home = joinPath(SysInfo::getTempDir(), "tre_baseline");
    CreateDirectoryA(home.c_str(), nullptr);
    const RegKey& own =
        SysInfo::isNative64BitProcess() ? RegKey::localMachine64() : RegKey::localMachine32();
    registerRelease(own, kRuntimes, "1.8.0_40", home.c_str());
    EXPECT_FALSE(disableDynamicBaselining());  // no lib folder to write into
    EXPECT_NE(std::string::npos, log.text().find("Unable to create deployment configuration file."))
        << log.text();

    CreateDirectoryA(joinPath(home, "lib").c_str(), nullptr);
    const std::string properties = joinPath(home, "lib\\deployment.properties");
    // CREATE_NEW fails on an existing file, so one left by an earlier run has to go before the
    // case that must succeed.
    DeleteFileA(properties.c_str());
    EXPECT_TRUE(disableDynamicBaselining());
    EXPECT_EQ("deployment.baseline.url=\n", readFile(properties));
    EXPECT_NE(std::string::npos, log.text().find("Successfully disabled dynamic baselining."))
        << log.text();

    // An existing file, ours or the user's, is never touched.
    std::ofstream(properties, std::ios::binary | std::ios::trunc) << "deployment.user.setting=1\n";
    EXPECT_FALSE(disableDynamicBaselining());
    // The planted content differs from what the function writes, so an overwrite would show.
    EXPECT_EQ("deployment.user.setting=1\n", readFile(properties));
    EXPECT_NE(std::string::npos, log.text().find("Deployment configuration files already exists."))
        << log.text();
    DeleteFileA(properties.c_str());
    // TearDown does not touch the extra trust, and the next test depends on the Wine user being a
    // stranger, so it is replaced here.
    trustAlsoForTesting("");
}

// The runtime's folder may be one that every user can write (a new folder on a
// second drive): the file goes only into a lib folder that, with every folder
// up to the drive's root, is administrators' alone, reached through no link.
TEST_F(TekoEnvironmentTest, DynamicBaselineIsWrittenOnlyIntoAdministratorsFolders) {
    const std::string home = joinPath(SysInfo::getTempDir(), "tre_baseline_others");
    const std::string elsewhere = joinPath(SysInfo::getTempDir(), "tre_baseline_elsewhere");
    CreateDirectoryA(home.c_str(), nullptr);
    CreateDirectoryA(elsewhere.c_str(), nullptr);
    const RegKey& own =
        SysInfo::isNative64BitProcess() ? RegKey::localMachine64() : RegKey::localMachine32();
    registerRelease(own, kRuntimes, "1.8.0_40", home.c_str());
    const std::string lib = joinPath(home, "lib");
    const std::string properties = joinPath(lib, "deployment.properties");

    // Folders of the Wine user, whom nothing here trusts: someone else's.
    CreateDirectoryA(lib.c_str(), nullptr);
    DeleteFileA(properties.c_str());
    {
        // Each case has its own log that ends with the block, so a message from the first refusal
        // cannot satisfy the second.
        testsupport::LogTail log;
        EXPECT_FALSE(disableDynamicBaselining());
        EXPECT_FALSE(testsupport::exists(properties));
        EXPECT_TRUE(
            log.has("WARNING: Dynamic baselines are left as they are: C:\\users owned by "
                    "S-1-5-21-0-0-0-1000"))
            << log.text();
        EXPECT_TRUE(log.has("Unable to create deployment configuration file."));
    }
    // The real folder must be gone before a link can take its name.
    RemoveDirectoryA(lib.c_str());

    // A link in place of the lib folder, with the folders trusted.
    trustAlsoForTesting(testsupport::kWineUserSid);
    // With the Wine user trusted, ownership no longer refuses the path, so the link is what must
    // stop the write. Without that trust, the earlier refusal would hide this one.
    ASSERT_TRUE(testsupport::plantUnixLink(elsewhere, lib));
    {
        testsupport::LogTail log;
        EXPECT_FALSE(disableDynamicBaselining());
        // The check is made in the link's target, because that is where a followed link would have
        // put the file.
        EXPECT_FALSE(testsupport::exists(joinPath(elsewhere, "deployment.properties")));
        EXPECT_TRUE(log.has("lib leads to ")) << log.text();
    }
    trustAlsoForTesting("");
    // This frees the name lib, which the next run needs for a real folder.
    EXPECT_TRUE(testsupport::removeUnixLink(lib));
    RemoveDirectoryA(elsewhere.c_str());
}
