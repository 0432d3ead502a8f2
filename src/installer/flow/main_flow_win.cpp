#include "installer/flow/main_flow_win.h"

#include "foundation/win.h"

#include <commctrl.h>

#include <cstdlib>

#include "foundation/all_utils.h"
#include "foundation/log_exception.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "installer/common/exit_codes.h"
#include "installer/common/install_paths_win.h"
#include "installer/common/messages_win.h"
#include "installer/completion/completion_win.h"
#include "installer/download/installer_description.h"
#include "installer/flow/disk_space.h"
#include "installer/flow/download_stages_win.h"
#include "installer/flow/existing_installation_win.h"
#include "installer/flow/exit_ping_win.h"
#include "installer/flow/guards_win.h"
#include "installer/flow/install_flag_win.h"
#include "installer/flow/install_options_win.h"
#include "installer/flow/installation_stage_win.h"
#include "installer/flow/leftovers_win.h"
#include "installer/flow/reachability_win.h"
#include "installer/flow/removal_stage_win.h"
#include "installer/flow/test_switches_win.h"
#include "installer/flow/wizard_stage_win.h"
#include "installer/flow/wrapper_state.h"
#include "installer/install/install_execution_win.h"
#include "installer/sponsor/sponsor_win.h"
#include "installer/wizard/change_folder_win.h"
#include "installer/wizard/setup_complete_error_win.h"
#include "installer/wizard/setup_progress_dialog_win.h"
#include "installer/wizard/welcome_dialog_win.h"
#include "installer/wizard/wizard_logic.h"
#include "metrics/install_metrics_win.h"
#include "metrics/ping_state.h"
#include "msi/msi_action.h"
#include "platform/com_initializer_win.h"
#include "platform/dll_win.h"
#include "platform/reg_key_win.h"
#include "platform/resources_win.h"
#include "platform/sys_info.h"
#include "platform/teko_environment.h"
#include "product/product_settings.h"
#include "resources/resource_ids.h"

namespace {

const DWORD kCommonControlClasses = 0x80FF;
const DWORD kAutoUpdateVersionSize = 128;
const DWORD kDescriptionUrlSize = 1024;

void InitializeCommonControls() {
    INITCOMMONCONTROLSEX controls;
    controls.dwSize = 8;  // the structure's size, as old comctl32 versions expect it
    controls.dwICC = kCommonControlClasses;
    if (!InitCommonControlsEx(&controls)) {
        LOG_ERROR("Could not initialize common controls!");
    }
}

// The versions that the pings report as "before this installation".
void FindOlderVersions(PriorInstallation& before) {
    if (!GetLatestTreKey(before.oldRuntimeVersion)) {
        before.oldRuntimeVersion.clear();
        logit("No Old TRE Version found\n");
    }
    RegKey key;
    char version[kAutoUpdateVersionSize + 1] = {};
    DWORD size = kAutoUpdateVersionSize;
    DWORD type = 0;
    if (RegKey::open(RegKey::localMachine32(), "SOFTWARE\\TekoSoft\\Auto Update",
                     RegKey::OpenForRead, key) == ERROR_SUCCESS &&
        RegQueryValueExA(key.handle(), "AUVersion", nullptr, &type,
                         reinterpret_cast<BYTE*>(version), &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && version[0] != '\0') {
        before.oldAutoUpdateVersion = version;
    } else {
        before.oldAutoUpdateVersion = "XX";
        logit("No Old AU Version found\n");
    }
}

// A registry override of the description address, or the built-in one.
std::string DescriptionUrl() {
    char url[kDescriptionUrlSize] = {};
    if (ReadTekoSoftValue("InstallerXmlURL", url, sizeof url)) {
        return url;
    }
    return product::kDefaultDescriptionUrl;
}

void DeleteCountryOverride() {
    char country[8] = {};
    DWORD size = sizeof country;
    if (ReadPolicyValue(size, country, "Country") && WritePolicyValue(nullptr, "Country")) {
        logit("Country Code deleted");
    }
    logit("Country code is deleted after installation");
}

void DeleteSilentInstallMarker() {
    RegKey key;
    if (RegKey::open(RegKey::localMachine(), "SOFTWARE\\TekoSoft", RegKey::OpenForWrite, key) ==
        ERROR_SUCCESS) {
        key.deleteSubkey("SilentInstall");
    }
}

// The final clean-up that every late exit passes through; returns the exit code.
int FinalCleanup(RunOptions& options, WrapperState& state) {
    options.configuration.reset();
    Downloads& downloads = state.downloads;
    downloads.runtimeHold.release();
    downloads.autoUpdateHold.release();
    state.sponsor.hold.release();
    for (const std::string* path :
         {&downloads.packagePath, &state.sponsor.libraryPath, &downloads.autoUpdatePath}) {
        if (!path->empty()) DeleteUserFile(*path);
    }
    downloads.workingFolder.remove();
    SetInstallStatus(nullptr);
    DeleteCountryOverride();
    DeleteSilentInstallMarker();
    if (IsUpdaterMethod(options.method)) {
        ClearUpdaterLeftovers();
    }
    ReleaseInstallFlag();
    logit("Wrapper exit code: " + tstrings::toString(state.outcome.resultCode));
    return state.outcome.resultCode;
}

// The options reach the parts of the run state that start from them.
void StartFromTheOptions(const RunOptions& options, WrapperState& state) {
    state.installation.installDir = options.installDir;
    state.sponsor.enabled = options.sponsorsAllowed;
    state.sponsor.preference = options.sponsorPreference;
}

}  // namespace

int RunInstaller() {
    // Before anything could load a library by name.
    restrictLibrarySearch();
    // The options outlive the run state: the holds close before the options go.
    RunOptions options;
    WrapperState state;
    DeleteStaleBaseImages();
    state.before.familyUpgrade = IsThisAFamilyUpgrade() != 0;
    ComInitializer com;  // released after the last record of every exit below
    InitializeCommonControls();

    FindOlderVersions(state.before);
    SetInstallStatus(nullptr);
    options.descriptionUrl = DescriptionUrl();

    // Each stage goes on, or says how the run ends; only this function ends it.
    const auto endOf = [&](const StageResult& result) {
        state.outcome.resultCode = result.code();
        return result.needsCleanup() ? FinalCleanup(options, state) : result.code();
    };
    StageResult result = LoadOptions(options, GetCommandLineW());
    if (!result.goesOn()) return endOf(result);
    // Every text from here on is in the UI language.
    setResourceLanguage(options.uiLanguage);
    result = RunDialogTestSwitches(options);
    if (!result.goesOn()) return endOf(result);
    result = RunConfigErrorTestSwitch(options);
    if (!result.goesOn()) return endOf(result);
    AddPassThroughOptions(options, state.installation);
    StartFromTheOptions(options, state);

    result = CheckNoOtherInstallation(options);
    if (!result.goesOn()) return endOf(result);
    result = CheckExistingInstallation(options.staticInstall, options.silent);
    if (!result.goesOn()) return endOf(result);
    WarnAboutOldWindows(options);
    if (!SetInstallFlag()) return endOf(StageResult::exitWith(kExitInstallFlagNotSet));
    if (options.showUsage) {
        ShowUsage(options);
        return endOf(StageResult::exitAfterCleanup(kExitUsage));
    }
    // The pings report the method that the options chose.
    SetPingMethod(options.method);
    result = CheckDescriptionReachable(options, state.sponsor);
    if (!result.goesOn()) return endOf(result);
    result = CheckDiskSpace(options);
    if (!result.goesOn()) return endOf(result);
    result = RunDownloadStages(options, state);
    if (!result.goesOn()) return endOf(result);

    // The method reaches the package when pings are on.
    if (pingState().pingsEnabled && options.method.size() >= 2) {
        state.installation.installerOptions +=
            " METHOD=" + msi::quotePropertyValue(options.method) + " ";
    }
    // A silent run has no wizard.
    if (!options.silent) {
        result = RunWizard(options, state);
        if (!result.goesOn()) return endOf(result);
    }
    return endOf(RunInstallation(options, state));
}
