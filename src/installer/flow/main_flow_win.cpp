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
const DWORD kFromVersionSize = 99;
const DWORD kDeployStatusSize = 16;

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

// Tells the package that nobody watches.
void CreateSilentInstallMarker() {
    RegKey key;
    RegKey::open(RegKey::localMachine(), "SOFTWARE\\TekoSoft\\SilentInstall",
                 RegKey::CreateForWrite, key);
}

// Whether the completion page tells of the raised security level.
bool LogSecurityLevel(const RunOptions& options, const PriorInstallation& before) {
    bool medium = false;
    guarded(TDS_CATCH_SITE, [&] {
        medium = options.configuration->Contains("WEB_TEKO_SECURITY_LEVEL") &&
                 options.configuration->GetIntValue(IntKey::WebTekoSecurityLevel) == 2;
    });
    if (medium) {
        logit("WEB_TEKO_SECURITY_LEVEL set to MED/2");
    }
    const bool showMedToHigh = !medium && before.familyUpgrade;
    if (showMedToHigh) {
        logit("Upgrade install and Security level >2, show the Med->High Security text");
    }
    return showMedToHigh;
}

// The version that the package replaced, as it recorded it.
void ReadReplacedVersion(PriorInstallation& before) {
    if (before.oldRuntimeVersion.empty()) {
        return;
    }
    const std::string keyName = std::string("SOFTWARE\\TekoSoft\\Teko Runtime Environment\\") +
                                product::kRuntimeVersion + "\\MSI";
    RegKey key;
    if (RegKey::open(RegKey::localMachine(), keyName, RegKey::OpenForRead, key) != ERROR_SUCCESS) {
        logit("-- QueryCurMSIValue: Open failed.");
        return;
    }
    char version[kFromVersionSize + 1] = {};
    DWORD size = kFromVersionSize;
    const LONG read = RegQueryValueExA(key.handle(), "FROMVERSIONFULL", nullptr, nullptr,
                                       reinterpret_cast<BYTE*>(version), &size);
    if (read != ERROR_SUCCESS) {
        logit("-- QueryCurMSIValue: Query failed.");
    } else if (version[0] != '\0') {
        before.oldRuntimeVersion = version;
    } else {
        logit("No old TRE version found for the same release\n");
    }
}

// The result page of an interactive run: the error page, or the completion panes.
void ShowResultPage(const RunOptions& options, const WrapperState& state, bool showMedToHigh) {
    if (state.outcome.resultCode != 0) {
        CSetupCompleteError page;
        page.errorCode = state.outcome.resultCode;
        page.DoModal(nullptr);
        return;
    }
    FinishUIInstallationWithSecurityPrompts(state.installation.installDir, options.showVerifyPage,
                                            showMedToHigh, options.method,
                                            state.sponsor.offerResult);
}

// The sponsor's offer, before anything is installed. The user may abandon the
// installation in it: the run then ends with -2 after the final clean-up. The
// library is loaded only when its checks passed and it is still held as they
// left it.
StageResult OfferSponsor(const RunOptions& options, WrapperState& state) {
    SponsorOffer& sponsor = state.sponsor;
    if (!sponsor.enabled || sponsor.status != kSponsorAccepted || !sponsor.hold.held()) {
        return StageResult::goOn();
    }
    const int result = CallGetSponsorOffer(sponsor.hold.path(), sponsor.preference);
    if (result != kSponsorOfferAbandoned) {
        sponsor.offerResult = result;
        return StageResult::goOn();
    }
    state.outcome.resultCode = kExitSponsorOfferAbandoned;
    SendPingAtExit(state, options.configuration.get(), 0, 0);
    logit("Exited install at Sponsor Offer Dialog");
    return StageResult::exitAfterCleanup(kExitSponsorOfferAbandoned);
}

// The accepted offer is installed once the runtime is.
void DeployAcceptedOffer(const WrapperState& state) {
    const SponsorOffer& sponsor = state.sponsor;
    if (sponsor.enabled && state.outcome.resultCode == 0 &&
        sponsor.offerResult != kSponsorNoOffer && sponsor.offerResult != kSponsorOfferAbandoned) {
        CallDeploySponsor(sponsor.hold.path(), sponsor.offerResult,
                          state.installation.installerOptions);
    }
}

// After a failed installation: the runtime configuration file is put back, and
// Windows Installer's status values are read for the ping and cleared.
void AfterAFailedInstallation(const RunOptions& options, DWORD& msiStatusA, DWORD& msiStatusB) {
    RestoreRuntimeConfiguration(options);
    const LONG got = GetMSIStatus(msiStatusA, msiStatusB);
    if (got != 0) {
        logit(tstrings::format("GetMSIStatus() failed.  Return Code: %d, ErrorCode: %d",
                               static_cast<int>(got), static_cast<int>(GetLastError())));
    }
    const LONG clearedAfter = ClearMSIStatus();
    if (clearedAfter != 0) {
        logit(tstrings::format("ClearMSIStatus() after get failed.  Return Code: %d, ErrorCode: %d",
                               static_cast<int>(clearedAfter), static_cast<int>(GetLastError())));
    }
}

// The ping at the end of an installation: Windows Installer's status values,
// the deployment status the runtime recorded, and the removal's results.
void SendFinalPing(const RunOptions& options, const WrapperState& state, DWORD msiStatusA,
                   DWORD msiStatusB, const std::string& removalPingText) {
    char deployStatus[kDeployStatusSize] = "YY";
    DWORD size = sizeof deployStatus - 1;
    if (GetTreMetrics(nullptr, "RegDeployStatus", deployStatus, size) != ERROR_SUCCESS) {
        lstrcpynA(deployStatus, "YY", sizeof deployStatus);
    }
    SendPingAtExit(state, options.configuration.get(), static_cast<int>(msiStatusA),
                   static_cast<int>(msiStatusB), deployStatus, removalPingText.c_str());
}

// A Windows Installer result that the run counts as a failure although the
// product was installed (a restart is still needed): its source must stay.
bool InstalledAllTheSame(int result) {
    return result == ERROR_SUCCESS_REBOOT_REQUIRED || result == ERROR_SUCCESS_REBOOT_INITIATED;
}

// The installation: the sponsor offer, Windows Installer with the progress
// dialog of an interactive run, the auto-update component, the removal of
// out-of-date runtimes and a result page (interactive), and the final ping.
// However it goes, the run then ends after the final clean-up.
StageResult RunInstallation(const RunOptions& options, WrapperState& state) {
    const StageResult offered = OfferSponsor(options, state);
    if (!offered.goesOn()) return offered;
    Installation& installation = state.installation;
    Outcome& outcome = state.outcome;
    if (options.silent) CreateSilentInstallMarker();
    const LONG cleared = ClearMSIStatus();
    if (cleared != 0) {
        logit(tstrings::format("initial ClearMSIStatus() failed.  Return Code: %d, ErrorCode: %d",
                               static_cast<int>(cleared), static_cast<int>(GetLastError())));
        outcome.resultCode = static_cast<int>(cleared);
        return StageResult::exitAfterCleanup(outcome.resultCode);
    }
    if (!installation.installDir.empty()) {
        AppendInstallDir(installation.installDir.c_str(), installation.installerOptions);
    }
    logit(tstrings::format("szInstallerOptions = %s\n", installation.installerOptions.c_str()));
    if (!ExportRuntimeConfiguration(options)) {
        // An installation that did not run is not reported as a success.
        outcome.resultCode = kExitConfigurationExportFailed;
        return StageResult::exitAfterCleanup(outcome.resultCode);
    }

    // The dialog creates the operation mailbox before anything reports to it.
    std::unique_ptr<CSetupProgressDialog> progressDialog(new CSetupProgressDialog(0));
    if (!options.silent) progressDialog->Create(GetDesktopWindow());

    installation.installerOptions = installation.installerOptions + " " + options.transforms;
    // Installed from the package cache, which stays as the runtime's source.
    Downloads& downloads = state.downloads;
    downloads.cache.keep(downloads.runtimeHold);
    outcome.resultCode = ExecuteInstallation(
        options.configuration.get(), downloads.runtimeHold.path(), installation.installerOptions);
    DWORD msiStatusA = 0;
    DWORD msiStatusB = 0;
    if (outcome.resultCode != 0) {
        AfterAFailedInstallation(options, msiStatusA, msiStatusB);
        if (!InstalledAllTheSame(outcome.resultCode)) downloads.cache.forget(downloads.runtimeHold);
    }
    if (options.configuration->IsEnabled(BoolKey::DynamicBaselineOff) &&
        !disableDynamicBaselining()) {
        logit("Attempt to Disable Dynamic Baselines FAILED.\n");
    }
    if (outcome.resultCode == 0) {
        downloads.cache.keep(downloads.autoUpdateHold);
        outcome.autoUpdateResult = InstallAutoUpdate(
            downloads.autoUpdateHold.path(), options.configuration->IsEnabled(BoolKey::AutoUpdate));
        // msiexec's own failure: the component was not installed from the cache.
        if (outcome.autoUpdateResult > 0 && !InstalledAllTheSame(outcome.autoUpdateResult)) {
            downloads.cache.forget(downloads.autoUpdateHold);
        }
    }
    DeployAcceptedOffer(state);
    const bool showMedToHigh = LogSecurityLevel(options, state.before);
    std::string removalPingText;  // the removal's results for the final ping
    if (!options.silent) {
        progressDialog->Hide();
        if (outcome.resultCode == 0) removalPingText = RunOutOfDateRemoval();
        ShowResultPage(options, state, showMedToHigh);
        progressDialog->Destroy();
    }
    RemoveLauncherCopies();
    ReadReplacedVersion(state.before);
    SendFinalPing(options, state, msiStatusA, msiStatusB, removalPingText);
    // The progress dialog goes last: it owns the operation mailbox.
    progressDialog.reset();
    return StageResult::exitAfterCleanup(outcome.resultCode);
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
