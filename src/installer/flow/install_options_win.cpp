#include "installer/flow/install_options_win.h"

#include <cstdlib>

#include "foundation/win.h"

#include <urlmon.h>

#include <exception>

#include "config/install_config_data_win.h"
#include "platform/admin_only_win.h"
#include "foundation/log_exception.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "metrics/install_metrics_win.h"
#include "platform/all_utils.h"
#include "platform/locales.h"
#include "platform/sys_info.h"

namespace {

const size_t kMethodChars = 19;
const size_t kInstallDirChars = 2047;
const LangId kEnglish = 1033;
const char kTestErrorsFile[] = "<path_to_config_file>";

// The ANSI text as IsValidURL takes it: UTF-16 through the thread's code page.
bool IsValidUrlText(const std::string& url) {
    const int length = MultiByteToWideChar(CP_THREAD_ACP, 0, url.c_str(), -1, nullptr, 0);
    if (length <= 0) return false;
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_THREAD_ACP, 0, url.c_str(), -1, &wide[0], length);
    return IsValidURL(nullptr, wide.c_str(), 0) == S_OK;
}

void ReadOptions(WrapperState& state) {
    const InstallConfigData& config = *state.configuration;
    state.programArgument = config.ProgramArgument();
    state.staticInstall = config.IsEnabled(BoolKey::Static);
    state.silent = config.IsSilent();
    state.showVerifyPage = !config.IsEnabled(BoolKey::NoVerify);
    state.sponsorPreference = config.Contains(keyOf(StringKey::SponsorPref).name)
                                  ? config.GetAnsiStringValue(StringKey::SponsorPref)
                                  : std::string();
    config.IsEnabled(BoolKey::Pip);  // read, without effect
    state.downloadOnly = config.Contains(kDownloadOnlySwitch);
    state.sponsorsEnabled = config.IsEnabled(BoolKey::Sponsors) ? 1 : 0;
    if (config.Contains(keyOf(StringKey::InstallUrl).name)) {
        state.descriptionUrl = config.GetAnsiStringValue(StringKey::InstallUrl);
        if (!IsValidUrlText(state.descriptionUrl)) state.showUsage = true;
    }
    if (config.Contains(kHelpSwitch)) state.showUsage = true;
    if (config.Contains(keyOf(StringKey::InstallMethod).name)) {
        state.method = config.GetAnsiStringValue(StringKey::InstallMethod).substr(0, kMethodChars);
    }
    state.uiLanguage = Locale::getPreferred().getLangId();
    if (config.Contains(keyOf(IntKey::Lang).name)) {
        state.uiLanguage =
            Locale::fromLangId(static_cast<LangId>(config.GetIntValue(IntKey::Lang))).getLangId();
    }
    if (state.uiLanguage != kEnglish) {
        state.transforms = tstrings::format(" TRANSFORMS=:%d", state.uiLanguage);
    }
    if (config.Contains(keyOf(StringKey::CountryOverride).name)) {
        WritePolicyValue(config.GetAnsiStringValue(StringKey::CountryOverride).c_str(), "Country");
    }
    if (config.Contains(keyOf(StringKey::InstallDir).name)) {
        state.installDir =
            config.GetAnsiStringValue(StringKey::InstallDir).substr(0, kInstallDirChars);
    }
}

}  // namespace

bool LoadOptions(WrapperState& state, const wchar_t* commandLine) {
    static WinInstallConfigHost host;
#ifdef TDS_TEST_SEAMS
    // Wine keeps no owners on disk: every file there is the Wine user's.
    if (const char* owner = std::getenv("TDS_TEST_TRUSTED_OWNER")) trustAlsoForTesting(owner);
#endif
    try {
        state.configuration.reset(new InstallConfigData(host));
        if (state.configuration->LoadCommandLine(commandLine) == 0) {
            ReadOptions(state);
            return true;
        }
    } catch (const std::exception& e) {
        // An unsupported "/lang" among others: the options cannot be used.
        logException(e, TDS_HERE);
    } catch (...) {
        logUnknownException(TDS_HERE);
    }
    LOG_ERROR("Error occurred while loading configuration settings. Exiting installer.");
    return false;
}

bool RunConfigErrorTestSwitch(const WrapperState& state) {
    InstallConfigData& config = *state.configuration;
    const char* key = keyOf(IntKey::TestConfigFileErrors).name;
    if (!config.Contains(key)) return false;
    try {
        const int code = config.GetIntValue(IntKey::TestConfigFileErrors);
        logit("TEST_CONFIG_FILE_ERRORS enabled.");
        logit("Show error " + tstrings::toString(code));
        config.ReportConfigError(code, kTestErrorsFile, state.silent);
    } catch (const std::exception& e) {
        logException(e, TDS_HERE);
    }
    return true;
}

void AddPassThroughOptions(WrapperState& state) {
    const InstallConfigData& config = *state.configuration;
    for (StringKey key : {StringKey::MsiCmdLine, StringKey::CmdLine}) {
        if (config.Contains(keyOf(key).name)) {
            state.installerOptions += config.GetAnsiStringValue(key) + " ";
        }
    }
    if (SysInfo::isNative64BitProcess()) {
        LOG_INFO("The installer is 64 bit, set bShowVerifyPage = FALSE");
        state.showVerifyPage = false;
    }
}

bool ExportRuntimeConfiguration(WrapperState& state) {
    if (state.configuration->ExportToRuntime() == 0) return true;
    logit("Error occurred while exporting configuration settings. Exiting installer.");
    return false;
}

void RestoreRuntimeConfiguration(WrapperState& state) { state.configuration->RestoreRuntime(); }
