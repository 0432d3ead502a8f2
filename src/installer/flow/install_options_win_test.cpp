/*
 * Loads whole command lines through LoadOptions and checks the resulting fields, then runs the
 * follow-up functions on options loaded the same way. The loaded() helper also checks how a
 * failure looks, so a test only has to say whether the run goes on. The tests change real machine
 * state, namely the Country policy value and the runtime settings file in the common application
 * data folder. The fixture's TearDown removes both, which keeps one test's leftovers out of the
 * next.
 */
#include "installer/flow/install_options_win.h"

#include <gtest/gtest.h>

#include <shlobj.h>
#include <urlmon.h>

#include <fstream>
#include <sstream>

#include "metrics/install_metrics_win.h"
#include "platform/sys_info.h"

namespace {

std::string policyCountry() {
    char country[16] = {};
    DWORD size = sizeof country - 1;
    return ReadPolicyValue(size, country, "Country") ? country : "<none>";
}

std::wstring runtimeFile() {
    wchar_t folder[MAX_PATH];
    SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
    return std::wstring(folder) + L"\\Corvane\\Teko\\teko.settings.cfg";
}

// The options were loaded and the run goes on; a failure exits -80 at once.
bool loaded(RunOptions& options, const wchar_t* commandLine) {
    const StageResult result = LoadOptions(options, commandLine);
    if (!result.goesOn()) {
        EXPECT_EQ(kExitOptionsNotLoaded, result.code());
        EXPECT_FALSE(result.needsCleanup());
    }
    return result.goesOn();
}

// The file's path can hold a file or, after the blocked export, a folder. DeleteFileW removes only
// the former and RemoveDirectoryW only the latter, so both are tried and their results ignored.
// The 64-bit setting is process-wide and is therefore put to true after each test.
class InstallOptionsTest : public testing::Test {
  protected:
    void TearDown() override {
        WritePolicyValue(nullptr, "Country");
        DeleteFileW(runtimeFile().c_str());
        RemoveDirectoryW(runtimeFile().c_str());
        SysInfo::setNative64BitProcessForTesting(true);
    }
    RunOptions options_;
};

TEST_F(InstallOptionsTest, TheRunsOptionsComeFromTheCommandLine) {
    // The mix is deliberate: switches with a slash, NAME=value pairs, a quoted program path, and a
    // folder with a blank, for which the whole argument is quoted. The install method has 23
    // digits, of which 19 are kept.
    ASSERT_TRUE(loaded(
        options_,
        L"\"C:\\dl\\tinstall.exe\" /s STATIC=1 NO_VERIFY=1 SPONSORS=0 SPONSORPREF=abc "
        L"/installurl=https://update.teko.example/a.xml /installmethod=12345678901234567890123 "
        L"/lang=1031 COUNTRYOVERRIDE=DE \"INSTALLDIR=C:\\Program Files\\Teko\""));
    EXPECT_EQ("C:\\dl\\tinstall.exe", options_.programArgument);
    EXPECT_TRUE(options_.silent);
    EXPECT_FALSE(options_.downloadOnly);
    EXPECT_TRUE(options_.staticInstall);
    EXPECT_FALSE(options_.showVerifyPage);
    EXPECT_FALSE(options_.sponsorsAllowed);
    EXPECT_EQ("abc", options_.sponsorPreference);
    EXPECT_EQ("https://update.teko.example/a.xml", options_.descriptionUrl);
    EXPECT_FALSE(options_.showUsage);
    EXPECT_EQ("1234567890123456789", options_.method);
    EXPECT_EQ(1031, options_.uiLanguage);
    EXPECT_EQ(" TRANSFORMS=:1031", options_.transforms);
    EXPECT_EQ("DE", policyCountry());
    EXPECT_EQ("C:\\Program Files\\Teko", options_.installDir);
}

TEST_F(InstallOptionsTest, DefaultsOfTheRunsOptions) {
    // Taken before loading, so the test shows that a missing /installurl leaves the initial
    // address alone without spelling that address out.
    const std::string url = options_.descriptionUrl;
    // The language is given because it would otherwise come from the machine's preferred locale.
    // There is no /s here, yet the run is expected to be silent with -download.
    ASSERT_TRUE(loaded(options_, L"tinstall.exe -download /lang=1033"));
    EXPECT_TRUE(options_.silent);
    EXPECT_TRUE(options_.downloadOnly);
    EXPECT_FALSE(options_.staticInstall);
    EXPECT_TRUE(options_.showVerifyPage);
    EXPECT_TRUE(options_.sponsorsAllowed);
    EXPECT_EQ("", options_.sponsorPreference);
    EXPECT_EQ(url, options_.descriptionUrl);
    EXPECT_EQ("txpi", options_.method);
    EXPECT_EQ(1033, options_.uiLanguage);
    EXPECT_EQ("", options_.transforms);
    EXPECT_EQ("<none>", policyCountry());
    EXPECT_EQ("", options_.installDir);
}

TEST_F(InstallOptionsTest, UsageIsAskedForOrEarnedByABadAddress) {
    // Wine's IsValidURL accepts every text; Windows refuses these two.
    const bool refusesBadAddresses = IsValidURL(nullptr, L"not an address", 0) != S_OK;
    const struct {
        const wchar_t* commandLine;
        bool usage;
    } cases[] = {
        {L"t.exe /s /h", true},
        {L"t.exe /s /installurl=https://update.teko.example/a.xml", false},
        {L"t.exe /s /installurl=", refusesBadAddresses},
        {L"t.exe /s \"/installurl=not an address\"", refusesBadAddresses},
    };
    for (const auto& c : cases) {
        // Fresh options for each case: loading never sets showUsage back to false, so a reused
        // object would carry the first case's true into the others.
        RunOptions options;
        ASSERT_TRUE(loaded(options, c.commandLine));
        EXPECT_EQ(c.usage, options.showUsage);
    }
}

// Covers a value its setting does not take, an unsupported language number and an unusable switch.
// For each, loaded() also checks the exit code and that no final clean-up is asked for.
TEST_F(InstallOptionsTest, OptionsThatCannotBeUsedFailTheStage) {
    for (const wchar_t* commandLine :
         {L"t.exe /s INSTALL_SILENT=enable", L"t.exe /s /lang=7", L"t.exe /s /l"}) {
        RunOptions options;
        EXPECT_FALSE(loaded(options, commandLine));
    }
}

TEST_F(InstallOptionsTest, PassThroughOptionsAndTheVerifyPageOfA64BitProcess) {
    for (bool native64 : {false, true}) {
        SysInfo::setNative64BitProcessForTesting(native64);
        RunOptions options;
        Installation installation;
        ASSERT_TRUE(loaded(options, L"t.exe /s ADDLOCAL=ALL /qn EULA=1"));
        AddPassThroughOptions(options, installation);
        // AddPassThroughOptions itself adds only the final blank; the leading one and the quotes
        // around EULA's value come from the configuration's text.
        EXPECT_EQ(" ADDLOCAL=ALL /qn EULA=\"1\" ", installation.installerOptions) << native64;
        EXPECT_EQ(!native64, options.showVerifyPage);
    }
}

// With the switch the run ends with code 0 although an error was asked for; without it the stage
// lets the run go on.
TEST_F(InstallOptionsTest, ConfigurationErrorTestSwitch) {
    RunOptions with;
    ASSERT_TRUE(loaded(with, L"t.exe /s TEST_CONFIG_FILE_ERRORS=313"));
    const StageResult shown = RunConfigErrorTestSwitch(with);
    EXPECT_FALSE(shown.goesOn());
    EXPECT_FALSE(shown.needsCleanup());
    EXPECT_EQ(0, shown.code());
    RunOptions without;
    ASSERT_TRUE(loaded(without, L"t.exe /s"));
    EXPECT_TRUE(RunConfigErrorTestSwitch(without).goesOn());
}

TEST_F(InstallOptionsTest, ExportAndRestoreAroundTheInstallation) {
    ASSERT_TRUE(loaded(options_, L"t.exe /s EULA=1"));
    ASSERT_TRUE(ExportRuntimeConfiguration(options_));
    std::ifstream in(runtimeFile().c_str(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // The stream has to be closed before the restore, because an open handle can keep Windows from
    // deleting the file.
    in.close();
    EXPECT_EQ("EULA=1\n", text.str());
    RestoreRuntimeConfiguration(options_);
    // TearDown leaves no file behind, so there is no earlier one to put back and restoring means
    // that the exported file disappears.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(runtimeFile().c_str()));

    // A folder in the file's place: the export fails and says so.
    RunOptions blocked;
    ASSERT_TRUE(loaded(blocked, L"t.exe /s EULA=1"));
    ASSERT_TRUE(CreateDirectoryW(runtimeFile().c_str(), nullptr));
    EXPECT_FALSE(ExportRuntimeConfiguration(blocked));
}

}  // namespace
