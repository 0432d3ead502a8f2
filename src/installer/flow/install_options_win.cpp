/*
 * Turns the command line into the run's options and carries the configuration around the
 * installation. LoadOptions has to run first: it creates options.configuration, which the other
 * functions of the header dereference without a check. ReadOptions copies settings out of that
 * object into plain fields, so later stages need not ask the configuration again.
 * AddPassThroughOptions comes after it because it overrides one of those fields, and the export
 * and the restore stand on either side of the installation.
 */
#include "installer/flow/install_options_win.h"

#include "foundation/win.h"

#include <urlmon.h>

#include "config/install_config_data_win.h"
#include "foundation/logit.h"
#include "foundation/log_exception.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "metrics/install_metrics_win.h"
#include "platform/locales.h"
#include "platform/sys_info.h"

namespace {

// A longer install method is cut, not refused: 12345678901234567890123 becomes
// 1234567890123456789. The installation folder is cut the same way at its own limit.
const size_t kMethodChars = 19;
const size_t kInstallDirChars = 2047;
const LangId kEnglish = 1033;
const char kTestErrorsFile[] = "<path_to_config_file>";

// The ANSI text as IsValidURL takes it: UTF-16 through the thread's code page.
bool IsValidUrlText(const std::string& url) {
    // IsValidURL answers S_FALSE for a bad address, which SUCCEEDED would let through, so the
    // result is compared with S_OK itself.
    return IsValidURL(nullptr, tstrings::fromAnsi(url, CP_THREAD_ACP).c_str(), 0) == S_OK;
}

// A setting missing from the command line mostly leaves the field as RunOptions initialised it. A
// setting that cannot be used may throw halfway, with some fields already written; LoadOptions
// catches that and ends the run.
void ReadOptions(RunOptions& options) {
    const InstallConfigData& config = *options.configuration;
    options.programArgument = config.ProgramArgument();
    options.staticInstall = config.IsEnabled(BoolKey::Static);
    options.silent = config.IsSilent();
    options.showVerifyPage = !config.IsEnabled(BoolKey::NoVerify);
    options.sponsorPreference = config.Contains(keyOf(StringKey::SponsorPref).name)
                                    ? config.GetAnsiStringValue(StringKey::SponsorPref)
                                    : std::string();
    config.IsEnabled(BoolKey::Pip);  // read, without effect
    options.downloadOnly = config.Contains(kDownloadOnlySwitch);
    options.sponsorsAllowed = config.IsEnabled(BoolKey::Sponsors);
    if (config.Contains(keyOf(StringKey::InstallUrl).name)) {
        options.descriptionUrl = config.GetAnsiStringValue(StringKey::InstallUrl);
        // A bad address stays in descriptionUrl and does not fail the stage; it only asks for the
        // usage text. showUsage is set to true here and never back to false, so a bad address or
        // the help switch is enough alone.
        if (!IsValidUrlText(options.descriptionUrl)) options.showUsage = true;
    }
    if (config.Contains(kHelpSwitch)) options.showUsage = true;
    if (config.Contains(keyOf(StringKey::InstallMethod).name)) {
        options.method =
            config.GetAnsiStringValue(StringKey::InstallMethod).substr(0, kMethodChars);
    }
    options.uiLanguage = Locale::getPreferred().getLangId();
    if (config.Contains(keyOf(IntKey::Lang).name)) {
        options.uiLanguage =
            Locale::fromLangId(static_cast<LangId>(config.GetIntValue(IntKey::Lang))).getLangId();
    }
    // The leading blank separates the text from options before it, and the colon tells Windows
    // Installer that the transform is embedded in the package: 1031 gives " TRANSFORMS=:1031". For
    // 1033 nothing is added.
    if (options.uiLanguage != kEnglish) {
        options.transforms = tstrings::format(" TRANSFORMS=:%d", options.uiLanguage);
    }
    // Unlike the other settings this one is stored outside `options`. It stands after the
    // language, so a refused "/lang" leaves the policy value unwritten.
    if (config.Contains(keyOf(StringKey::CountryOverride).name)) {
        WritePolicyValue(config.GetAnsiStringValue(StringKey::CountryOverride).c_str(), "Country");
    }
    if (config.Contains(keyOf(StringKey::InstallDir).name)) {
        options.installDir =
            config.GetAnsiStringValue(StringKey::InstallDir).substr(0, kInstallDirChars);
    }
}

}  // namespace

StageResult LoadOptions(RunOptions& options, const wchar_t* commandLine) {
    // Static, so that it outlives the configuration built on it, which stays in `options` after
    // this function returns.
    static WinInstallConfigHost host;
    // An unsupported "/lang" among others throws: the options cannot be used.
    const bool loaded = guarded(TDS_CATCH_SITE, false, [&] {
        options.configuration.reset(new InstallConfigData(host));
        if (options.configuration->LoadCommandLine(commandLine) != 0) return false;
        ReadOptions(options);
        return true;
    });
    if (loaded) return StageResult::goOn();
    LOG_ERROR("Error occurred while loading configuration settings. Exiting installer.");
    return StageResult::exitWith(kExitOptionsNotLoaded);
}

// The final return stands outside the guarded block: once the switch is present the run ends, even
// if reading its number or showing the error throws.
StageResult RunConfigErrorTestSwitch(const RunOptions& options) {
    InstallConfigData& config = *options.configuration;
    const char* key = keyOf(IntKey::TestConfigFileErrors).name;
    if (!config.Contains(key)) return StageResult::goOn();
    guarded(TDS_CATCH_SITE, [&] {
        const int code = config.GetIntValue(IntKey::TestConfigFileErrors);
        logit("TEST_CONFIG_FILE_ERRORS enabled.");
        logit("Show error " + tstrings::toString(code));
        config.ReportConfigError(code, kTestErrorsFile, options.silent);
    });
    return StageResult::exitWith(kExitTestSwitch);
}

// Each text is followed by a blank so that the next one can be appended directly. On a native
// 64-bit process the verify page goes off whether or not NO_VERIFY was given.
void AddPassThroughOptions(RunOptions& options, Installation& installation) {
    const InstallConfigData& config = *options.configuration;
    for (StringKey key : {StringKey::MsiCmdLine, StringKey::CmdLine}) {
        if (config.Contains(keyOf(key).name)) {
            installation.installerOptions += config.GetAnsiStringValue(key) + " ";
        }
    }
    if (SysInfo::isNative64BitProcess()) {
        LOG_INFO("The installer is 64 bit, set bShowVerifyPage = FALSE");
        options.showVerifyPage = false;
    }
}

bool ExportRuntimeConfiguration(const RunOptions& options) {
    if (options.configuration->ExportToRuntime() == 0) return true;
    logit("Error occurred while exporting configuration settings. Exiting installer.");
    return false;
}

void RestoreRuntimeConfiguration(const RunOptions& options) {
    options.configuration->RestoreRuntime();
}
