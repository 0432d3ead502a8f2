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

class InstallOptionsTest : public testing::Test {
  protected:
    void TearDown() override {
        WritePolicyValue(nullptr, "Country");
        DeleteFileW(runtimeFile().c_str());
        RemoveDirectoryW(runtimeFile().c_str());
        SysInfo::setNative64BitProcessForTesting(true);
    }
    WrapperState state_;
};

TEST_F(InstallOptionsTest, RunStateComesFromTheOptions) {
    ASSERT_TRUE(LoadOptions(
        state_,
        L"\"C:\\dl\\tinstall.exe\" /s STATIC=1 NO_VERIFY=1 SPONSORS=0 SPONSORPREF=abc "
        L"/installurl=https://update.teko.example/a.xml /installmethod=12345678901234567890123 "
        L"/lang=1031 COUNTRYOVERRIDE=DE \"INSTALLDIR=C:\\Program Files\\Teko\""));
    EXPECT_EQ("C:\\dl\\tinstall.exe", state_.programArgument);
    EXPECT_TRUE(state_.silent);
    EXPECT_FALSE(state_.downloadOnly);
    EXPECT_TRUE(state_.staticInstall);
    EXPECT_FALSE(state_.showVerifyPage);
    EXPECT_EQ(0, state_.sponsorsEnabled);
    EXPECT_EQ("abc", state_.sponsorPreference);
    EXPECT_EQ("https://update.teko.example/a.xml", state_.descriptionUrl);
    EXPECT_FALSE(state_.showUsage);
    EXPECT_EQ("1234567890123456789", state_.method);
    EXPECT_EQ(1031, state_.uiLanguage);
    EXPECT_EQ(" TRANSFORMS=:1031", state_.transforms);
    EXPECT_EQ("DE", policyCountry());
    EXPECT_EQ("C:\\Program Files\\Teko", state_.installDir);
}

TEST_F(InstallOptionsTest, DefaultsOfTheRunState) {
    const std::string url = state_.descriptionUrl;
    ASSERT_TRUE(LoadOptions(state_, L"tinstall.exe -download /lang=1033"));
    EXPECT_TRUE(state_.silent);
    EXPECT_TRUE(state_.downloadOnly);
    EXPECT_FALSE(state_.staticInstall);
    EXPECT_TRUE(state_.showVerifyPage);
    EXPECT_EQ(1, state_.sponsorsEnabled);
    EXPECT_EQ("", state_.sponsorPreference);
    EXPECT_EQ(url, state_.descriptionUrl);
    EXPECT_EQ("txpi", state_.method);
    EXPECT_EQ(1033, state_.uiLanguage);
    EXPECT_EQ("", state_.transforms);
    EXPECT_EQ("<none>", policyCountry());
    EXPECT_EQ("", state_.installDir);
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
        WrapperState state;
        ASSERT_TRUE(LoadOptions(state, c.commandLine));
        EXPECT_EQ(c.usage, state.showUsage);
    }
}

TEST_F(InstallOptionsTest, OptionsThatCannotBeUsedFailTheStage) {
    for (const wchar_t* commandLine :
         {L"t.exe /s INSTALL_SILENT=enable", L"t.exe /s /lang=7", L"t.exe /s /l"}) {
        WrapperState state;
        EXPECT_FALSE(LoadOptions(state, commandLine));
    }
}

TEST_F(InstallOptionsTest, PassThroughOptionsAndTheVerifyPageOfA64BitProcess) {
    for (bool native64 : {false, true}) {
        SysInfo::setNative64BitProcessForTesting(native64);
        WrapperState state;
        ASSERT_TRUE(LoadOptions(state, L"t.exe /s ADDLOCAL=ALL /qn EULA=1"));
        AddPassThroughOptions(state);
        EXPECT_EQ(" ADDLOCAL=ALL /qn EULA=\"1\" ", state.installerOptions) << native64;
        EXPECT_EQ(!native64, state.showVerifyPage);
    }
}

TEST_F(InstallOptionsTest, ConfigurationErrorTestSwitch) {
    WrapperState with;
    ASSERT_TRUE(LoadOptions(with, L"t.exe /s TEST_CONFIG_FILE_ERRORS=313"));
    EXPECT_TRUE(RunConfigErrorTestSwitch(with));
    WrapperState without;
    ASSERT_TRUE(LoadOptions(without, L"t.exe /s"));
    EXPECT_FALSE(RunConfigErrorTestSwitch(without));
}

TEST_F(InstallOptionsTest, ExportAndRestoreAroundTheInstallation) {
    ASSERT_TRUE(LoadOptions(state_, L"t.exe /s EULA=1"));
    ASSERT_TRUE(ExportRuntimeConfiguration(state_));
    std::ifstream in(runtimeFile().c_str(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    in.close();
    EXPECT_EQ("EULA=1\n", text.str());
    RestoreRuntimeConfiguration(state_);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(runtimeFile().c_str()));

    // A folder in the file's place: the export fails and says so.
    WrapperState blocked;
    ASSERT_TRUE(LoadOptions(blocked, L"t.exe /s EULA=1"));
    ASSERT_TRUE(CreateDirectoryW(runtimeFile().c_str(), nullptr));
    EXPECT_FALSE(ExportRuntimeConfiguration(blocked));
}

}  // namespace
