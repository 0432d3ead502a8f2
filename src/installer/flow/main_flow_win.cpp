#include "installer/flow/main_flow_win.h"

#include "foundation/win.h"

#include <memory>

#include "foundation/logit.h"
#include "foundation/log_exception.h"
#include "foundation/tstrings.h"
#include "installer/common/exit_codes.h"
#include "installer/common/install_paths_win.h"
#include "installer/download/installer_description.h"
#include "installer/flow/download_stages_win.h"
#include "installer/flow/existing_installation_win.h"
#include "installer/flow/guards_win.h"
#include "installer/flow/install_flag_win.h"
#include "installer/flow/install_options_win.h"
#include "installer/flow/installation_stage_win.h"
#include "installer/flow/leftovers_win.h"
#include "installer/flow/reachability_win.h"
#include "installer/flow/set_up_win.h"
#include "installer/flow/test_hooks_applied_win.h"
#include "installer/flow/test_switches_win.h"
#include "installer/flow/wizard_stage_win.h"
#include "installer/flow/wrapper_state.h"
#include "metrics/install_metrics_win.h"
#include "metrics/ping_state.h"
#include "msi/msi_action.h"
#include "platform/com_initializer_win.h"
#include "platform/dll_win.h"
#include "platform/reg_key_win.h"
#include "platform/resources_win.h"

namespace {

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
int FinalCleanup(RunOptions& options, WrapperState& state, InstallFlag& flag) {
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
    flag.release();
    logit("Wrapper exit code: " + tstrings::toString(state.outcome.resultCode));
    return state.outcome.resultCode;
}

// The options reach the parts of the run state that start from them.
void StartFromTheOptions(const RunOptions& options, WrapperState& state) {
    state.installation.installDir = options.installDir;
    state.sponsor.enabled = options.sponsorsAllowed;
    state.sponsor.preference = options.sponsorPreference;
}

// The stages in their order. Each goes on, or says how the run ends.
StageResult RunStages(RunOptions& options, WrapperState& state, InstallFlag& flag) {
    StageResult result = LoadOptions(options, GetCommandLineW());
    if (!result.goesOn()) return result;
    // Every text from here on is in the UI language.
    setResourceLanguage(options.uiLanguage);
    result = RunDialogTestSwitches(options);
    if (!result.goesOn()) return result;
    result = RunConfigErrorTestSwitch(options);
    if (!result.goesOn()) return result;
    AddPassThroughOptions(options, state.installation);
    StartFromTheOptions(options, state);

    result = CheckNoOtherInstallation(options);
    if (!result.goesOn()) return result;
    result = CheckExistingInstallation(options.staticInstall, options.silent);
    if (!result.goesOn()) return result;
    WarnAboutOldWindows(options);
    if (!flag.take()) return StageResult::exitWith(kExitInstallFlagNotSet);
    if (options.showUsage) {
        ShowUsage(options);
        return StageResult::exitAfterCleanup(kExitUsage);
    }
    // The pings report the method that the options chose.
    SetPingMethod(options.method);
    result = CheckDescriptionReachable(options, state.sponsor);
    if (!result.goesOn()) return result;
    result = CheckDiskSpace(options);
    if (!result.goesOn()) return result;
    result = RunDownloadStages(options, state);
    if (!result.goesOn()) return result;

    // The method reaches the package when pings are on.
    if (pingState().pingsEnabled && options.method.size() >= 2) {
        state.installation.installerOptions +=
            " METHOD=" + msi::quotePropertyValue(options.method) + " ";
    }
    // A silent run has no wizard.
    if (!options.silent) {
        result = RunWizard(options, state);
        if (!result.goesOn()) return result;
    }
    return RunInstallation(options, state);
}

}  // namespace

int RunInstaller() {
    // Before anything could load a library by name.
    restrictLibrarySearch();
    ApplyTestHooks();
    // The options outlive the run state: the holds close before the options go.
    RunOptions options;
    WrapperState state;
    // Held from its stage to the final clean-up, or to whichever exit comes first.
    InstallFlag flag;
    std::unique_ptr<ComInitializer> com;  // released after the last record of every exit
    // Only this function ends the run, however its stages end.
    const StageResult result = withinTheRunsBoundary([&] {
        DeleteStaleBaseImages();
        state.before.familyUpgrade = IsThisAFamilyUpgrade() != 0;
        com.reset(new ComInitializer);
        InitializeCommonControls();
        FindOlderVersions(state.before);
        SetInstallStatus(nullptr);
        options.descriptionUrl = DescriptionUrl();
        return RunStages(options, state, flag);
    });
    state.outcome.resultCode = result.code();
    if (!result.needsCleanup()) return result.code();
    return guarded(TDS_CATCH_SITE, result.code(),
                   [&] { return FinalCleanup(options, state, flag); });
}
