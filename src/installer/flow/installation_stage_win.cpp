#include "installer/flow/installation_stage_win.h"

#include "foundation/win.h"

#include <memory>
#include <string>

#include "foundation/logit.h"
#include "foundation/log_exception.h"
#include "foundation/tstrings.h"
#include "installer/common/exit_codes.h"
#include "installer/completion/completion_win.h"
#include "installer/flow/exit_ping_win.h"
#include "installer/flow/install_options_win.h"
#include "installer/flow/leftovers_win.h"
#include "installer/flow/removal_stage_win.h"
#include "installer/install/install_execution_win.h"
#include "installer/sponsor/sponsor_win.h"
#include "installer/wizard/setup_complete_error_win.h"
#include "installer/wizard/setup_progress_dialog_win.h"
#include "metrics/install_metrics_win.h"
#include "platform/reg_key_win.h"
#include "platform/teko_environment.h"
#include "product/product_settings.h"

namespace {

const DWORD kFromVersionSize = 99;
const DWORD kDeployStatusSize = 16;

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

// Before Windows Installer runs: the marker of a silent installation, Windows
// Installer's status values cleared, the installation folder and the runtime
// configuration file. A failure ends the run after the final clean-up.
StageResult PrepareInstallation(const RunOptions& options, WrapperState& state) {
    Installation& installation = state.installation;
    if (options.silent) CreateSilentInstallMarker();
    const LONG cleared = ClearMSIStatus();
    if (cleared != 0) {
        logit(tstrings::format("initial ClearMSIStatus() failed.  Return Code: %d, ErrorCode: %d",
                               static_cast<int>(cleared), static_cast<int>(GetLastError())));
        state.outcome.resultCode = static_cast<int>(cleared);
        return StageResult::exitAfterCleanup(state.outcome.resultCode);
    }
    if (!installation.installDir.empty()) {
        AppendInstallDir(installation.installDir.c_str(), installation.installerOptions);
    }
    logit(tstrings::format("szInstallerOptions = %s\n", installation.installerOptions.c_str()));
    if (!ExportRuntimeConfiguration(options)) {
        // An installation that did not run is not reported as a success.
        state.outcome.resultCode = kExitConfigurationExportFailed;
        return StageResult::exitAfterCleanup(state.outcome.resultCode);
    }
    return StageResult::goOn();
}

// Windows Installer's status values after a failed installation, for the ping.
struct MsiStatus {
    DWORD a = 0;
    DWORD b = 0;
};

// The runtime package through Windows Installer, from the package cache, which
// stays as the runtime's source; then the dynamic baselines, when switched off.
MsiStatus InstallRuntime(const RunOptions& options, WrapperState& state) {
    Installation& installation = state.installation;
    Downloads& downloads = state.downloads;
    installation.installerOptions = installation.installerOptions + " " + options.transforms;
    downloads.cache.keep(downloads.runtimeHold);
    state.outcome.resultCode = ExecuteInstallation(
        options.configuration.get(), downloads.runtimeHold.path(), installation.installerOptions);
    MsiStatus status;
    if (state.outcome.resultCode != 0) {
        AfterAFailedInstallation(options, status.a, status.b);
        if (!InstalledAllTheSame(state.outcome.resultCode)) {
            downloads.cache.forget(downloads.runtimeHold);
        }
    }
    if (options.configuration->IsEnabled(BoolKey::DynamicBaselineOff) &&
        !disableDynamicBaselining()) {
        logit("Attempt to Disable Dynamic Baselines FAILED.\n");
    }
    return status;
}

// The auto-update component, once the runtime is installed, from the package cache.
void InstallAutoUpdateComponent(const RunOptions& options, WrapperState& state) {
    if (state.outcome.resultCode != 0) return;
    Downloads& downloads = state.downloads;
    downloads.cache.keep(downloads.autoUpdateHold);
    state.outcome.autoUpdateResult = InstallAutoUpdate(
        downloads.autoUpdateHold.path(), options.configuration->IsEnabled(BoolKey::AutoUpdate));
    // msiexec's own failure: the component was not installed from the cache.
    if (state.outcome.autoUpdateResult > 0 &&
        !InstalledAllTheSame(state.outcome.autoUpdateResult)) {
        downloads.cache.forget(downloads.autoUpdateHold);
    }
}

// What an interactive run shows after the installation: the removal of
// out-of-date runtimes after a success, and the result page. Returns the
// removal's results for the final ping.
std::string FinishOnScreen(const RunOptions& options, const WrapperState& state,
                           CSetupProgressDialog& progressDialog) {
    const bool showMedToHigh = LogSecurityLevel(options, state.before);
    std::string removalPingText;
    if (!options.silent) {
        progressDialog.Hide();
        if (state.outcome.resultCode == 0) removalPingText = RunOutOfDateRemoval();
        ShowResultPage(options, state, showMedToHigh);
        progressDialog.Destroy();
    }
    return removalPingText;
}

}  // namespace

StageResult RunInstallation(const RunOptions& options, WrapperState& state) {
    StageResult result = OfferSponsor(options, state);
    if (!result.goesOn()) return result;
    result = PrepareInstallation(options, state);
    if (!result.goesOn()) return result;
    // The dialog creates the operation mailbox before anything reports to it.
    std::unique_ptr<CSetupProgressDialog> progressDialog(new CSetupProgressDialog(0));
    if (!options.silent) progressDialog->Create(GetDesktopWindow());
    const MsiStatus msiStatus = InstallRuntime(options, state);
    InstallAutoUpdateComponent(options, state);
    DeployAcceptedOffer(state);
    const std::string removalPingText = FinishOnScreen(options, state, *progressDialog);
    RemoveLauncherCopies();
    ReadReplacedVersion(state.before);
    SendFinalPing(options, state, msiStatus.a, msiStatus.b, removalPingText);
    // The progress dialog goes last: it owns the operation mailbox.
    progressDialog.reset();
    return StageResult::exitAfterCleanup(state.outcome.resultCode);
}
