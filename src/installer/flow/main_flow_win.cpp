#include "installer/flow/main_flow_win.h"

#include "foundation/win.h"

#include <commctrl.h>

#include <cstdlib>

#include "foundation/log_exception.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "installer/flow/disk_space.h"
#include "installer/download/download_stages_win.h"
#include "installer/flow/existing_installation_win.h"
#include "installer/flow/exit_ping_win.h"
#include "installer/install/install_execution_win.h"
#include "installer/flow/install_flag_win.h"
#include "installer/flow/install_options_win.h"
#include "installer/flow/install_paths_win.h"
#include "installer/download/installer_description.h"
#include "installer/exit_codes.h"
#include "installer/flow/leftovers_win.h"
#include "installer/flow/messages_win.h"
#include "installer/flow/reachability_win.h"
#include "installer/flow/removal_stage_win.h"
#include "installer/flow/test_switches_win.h"
#include "installer/flow/wrapper_state.h"
#include "installer/sponsor/sponsor_win.h"
#include "installer/wizard/change_folder_win.h"
#include "installer/wizard/setup_complete_error_win.h"
#include "installer/completion/completion_win.h"
#include "installer/wizard/setup_progress_dialog_win.h"
#include "installer/wizard/welcome_dialog_win.h"
#include "installer/wizard/wizard_logic.h"
#include "metrics/install_metrics_win.h"
#include "metrics/ping_state.h"
#include "msi/msi_action.h"
#include "platform/all_utils.h"
#include "platform/com_initializer_win.h"
#include "platform/dll_win.h"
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

// Stage 2: the versions that the pings report as "before this installation".
void FindOlderVersions(WrapperState& state) {
    if (!GetLatestTreKey(state.oldRuntimeVersion)) {
        state.oldRuntimeVersion.clear();
        logit("No Old TRE Version found\n");
    }
    HKEY key = nullptr;
    char version[kAutoUpdateVersionSize + 1] = {};
    DWORD size = kAutoUpdateVersionSize;
    DWORD type = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TekoSoft\\Auto Update", 0,
                      KEY_READ | KEY_WOW64_32KEY, &key) == ERROR_SUCCESS &&
        RegQueryValueExA(key, "AUVersion", nullptr, &type, reinterpret_cast<BYTE*>(version),
                         &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && version[0] != '\0') {
        state.oldAutoUpdateVersion = version;
    } else {
        state.oldAutoUpdateVersion = "XX";
        logit("No Old AU Version found\n");
    }
    if (key != nullptr) {
        RegCloseKey(key);
    }
}

// Stage 3: a registry override of the description address, or the built-in one.
std::string DescriptionUrl() {
    char url[kDescriptionUrlSize] = {};
    if (ReadTekoSoftValue("InstallerXmlURL", url, sizeof url)) {
        return url;
    }
    return product::kDefaultDescriptionUrl;
}

// Stage 10: Windows XP and older get a warning; the installation goes on.
void WarnAboutOldWindows(const WrapperState& state) {
    if (SysInfo::osLevel() > 1) {
        return;
    }
    if (!state.silent) {
        const std::wstring family = AnsiToWide(product::kFamilyText);
        const std::wstring address = AnsiToWide(product::kSystemRequirementsUrl);
        ShowMessage(FormatResourceText(IDS_OLD_WINDOWS_WARNING, family.c_str(), address.c_str()),
                    IDS_WARNING_CAPTION, MB_ICONINFORMATION | MB_TASKMODAL);
    }
    logit("This is an unsupported operationg system.");
}

// Stage 8: true when another installer holds the flag (the caller exits -1).
bool AnotherInstallationIsRunning(const WrapperState& state) {
    std::string flagPath;
    if (!GetInstallFlagPath(flagPath)) {
        logit("Fail to get the file path for Teko install flag ");
        return false;
    }
    if (!IsInstallFlagHeld(flagPath)) {
        return false;
    }
    if (!state.silent) {
        ShowMessage(LoadResourceText(IDS_INSTALL_IN_PROGRESS), IDS_INSTALL_IN_PROGRESS_CAPTION,
                    MB_ICONINFORMATION);
    }
    logit(
        "Another Teko installation is in progress. You must complete that installation before "
        "you can run this installer.");
    return true;
}

void ShowUsage(const WrapperState& state) {
    if (!state.silent) {
        const std::wstring program = AnsiToWide(state.programArgument);
        ShowMessage(FormatResourceText(IDS_USAGE, program.c_str()), IDS_ERROR_CAPTION,
                    MB_ICONERROR);
    }
}

// Stage 14: room for the downloads on the drive of the user's data folder.
bool CheckDiskSpace(const WrapperState& state) {
    std::string userData;
    GetUserDataFolder(userData);
    char drive[_MAX_DRIVE] = {};
    _splitpath_s(userData.c_str(), drive, sizeof drive, nullptr, 0, nullptr, 0, nullptr, 0);
    const std::string root = std::string(drive) + "\\";
    if (HasEnoughDiskSpace(root.c_str())) {
        return true;
    }
    if (!state.silent || state.downloadOnly) {
        const std::wstring message =
            LoadResourceText(IDS_NOT_ENOUGH_DISK_SPACE) + LoadResourceText(IDS_RESOLVE_ISSUES);
        if (state.downloadOnly) {
            logit(tstrings::toUtf8(message));
        } else {
            ShowMessage(message, IDS_ERROR_CAPTION, MB_ICONERROR);
        }
    }
    return false;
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
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TekoSoft", 0, KEY_READ | KEY_WRITE, &key) ==
        ERROR_SUCCESS) {
        RegDeleteKeyA(key, "SilentInstall");
        RegCloseKey(key);
    }
}

// The final clean-up that every late exit passes through.
int FinalCleanup(WrapperState& state) {
    state.configuration.reset();
    state.runtimeHold.release();
    state.autoUpdateHold.release();
    state.sponsorHold.release();
    for (const std::string* path :
         {&state.packagePath, &state.sponsorLibraryPath, &state.autoUpdatePath}) {
        if (!path->empty()) DeleteUserFile(*path);
    }
    state.workingFolder.remove();
    SetInstallStatus(nullptr);
    DeleteCountryOverride();
    DeleteSilentInstallMarker();
    if (IsUpdaterMethod(state.method)) {
        ClearUpdaterLeftovers();
    }
    ReleaseInstallFlag();
    logit("Wrapper exit code: " + tstrings::toString(state.resultCode));
    return state.resultCode;
}

// Stage 25.2: tells the package that nobody watches.
void CreateSilentInstallMarker() {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TekoSoft\\SilentInstall", 0, nullptr, 0,
                        KEY_WRITE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
        RegCloseKey(key);
    }
}

// Stage 25.12: whether the completion page tells of the raised security level.
bool LogSecurityLevel(const WrapperState& state) {
    bool medium = false;
    try {
        medium = state.configuration->Contains("WEB_TEKO_SECURITY_LEVEL") &&
                 state.configuration->GetIntValue(IntKey::WebTekoSecurityLevel) == 2;
    } catch (const std::exception& e) {
        logException(e, TDS_HERE);
    }
    if (medium) {
        logit("WEB_TEKO_SECURITY_LEVEL set to MED/2");
    }
    const bool showMedToHigh = !medium && state.familyUpgrade;
    if (showMedToHigh) {
        logit("Upgrade install and Security level >2, show the Med->High Security text");
    }
    return showMedToHigh;
}

// Stage 25.15: the version that the package replaced, as it recorded it.
void ReadReplacedVersion(WrapperState& state) {
    if (state.oldRuntimeVersion.empty()) {
        return;
    }
    const std::string keyName = std::string("SOFTWARE\\TekoSoft\\Teko Runtime Environment\\") +
                                product::kRuntimeVersion + "\\MSI";
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        logit("-- QueryCurMSIValue: Open failed.");
        return;
    }
    char version[kFromVersionSize + 1] = {};
    DWORD size = kFromVersionSize;
    const LONG read = RegQueryValueExA(key, "FROMVERSIONFULL", nullptr, nullptr,
                                       reinterpret_cast<BYTE*>(version), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS) {
        logit("-- QueryCurMSIValue: Query failed.");
    } else if (version[0] != '\0') {
        state.oldRuntimeVersion = version;
    } else {
        logit("No old TRE version found for the same release\n");
    }
}

// Stage 24: the welcome and Change Folder pages after the download.
class WizardDialogs : public wizard::WizardPages {
  public:
    explicit WizardDialogs(const WrapperState& state) : state_(state) {}
    int showWelcome(bool& changeFolder) override {
        CWelcomeDialog dialog;
        dialog.changeFolder = changeFolder;
        const int result = static_cast<int>(dialog.DoModal(nullptr));
        changeFolder = dialog.changeFolder;
        return result;
    }
    int showChangeFolder(std::string& folder) override {
        CChangeFolder dialog(state_.installDir);
        const int result = static_cast<int>(dialog.DoModal(nullptr));
        folder = tstrings::toAnsi(dialog.folder);
        return result;
    }

  private:
    const WrapperState& state_;
};

// Stage 24; false when the run ends here (the caller runs the final clean-up).
bool RunWizard(WrapperState& state) {
    WizardDialogs pages(state);
    const wizard::WizardOutcome outcome = wizard::runWizard(pages, state.changeFolderRequested);
    if (outcome.folderChosen) state.installDir = outcome.folder;
    if (outcome.dlgStatus == wizard::kNext) return true;
    state.resultCode = outcome.resultCode;
    if (state.resultCode != 0) SendPingAtExit(state, state.configuration.get(), 0, 0);
    logit(tstrings::format("Exited install ChangeFolder dialog: dlgStatus=%d, return=%d\n",
                           outcome.dlgStatus, state.resultCode));
    return false;
}

// Stage 25.13 of an interactive run: the error page, or the completion panes.
void ShowResultPage(const WrapperState& state, bool showMedToHigh) {
    if (state.resultCode != 0) {
        CSetupCompleteError page;
        page.errorCode = state.resultCode;
        page.DoModal(nullptr);
        return;
    }
    FinishUIInstallationWithSecurityPrompts(state.installDir, state.showVerifyPage, showMedToHigh,
                                            state.method, state.sponsorOfferResult);
}

// Stage 25.1: the sponsor's offer, before anything is installed. False when
// the user abandoned the installation in it (the run ends with -2). The library
// is loaded only when its checks passed and it is still held as they left it.
bool OfferSponsor(WrapperState& state) {
    if (!state.sponsorsEnabled || state.sponsorStatus != kSponsorAccepted ||
        !state.sponsorHold.held()) {
        return true;
    }
    const int result = CallGetSponsorOffer(state.sponsorHold.path(), state.sponsorPreference);
    if (result != kSponsorOfferAbandoned) {
        state.sponsorOfferResult = result;
        return true;
    }
    state.resultCode = kExitSponsorOfferAbandoned;
    SendPingAtExit(state, state.configuration.get(), 0, 0);
    logit("Exited install at Sponsor Offer Dialog");
    return false;
}

// Stage 25.11: the accepted offer is installed once the runtime is.
void DeployAcceptedOffer(const WrapperState& state) {
    if (state.sponsorsEnabled && state.resultCode == 0 &&
        state.sponsorOfferResult != kSponsorNoOffer &&
        state.sponsorOfferResult != kSponsorOfferAbandoned) {
        CallDeploySponsor(state.sponsorHold.path(), state.sponsorOfferResult,
                          state.installerOptions);
    }
}

// Stage 25. An interactive run shows the progress dialog while Windows
// Installer works and a result page afterwards. The caller runs the final
// clean-up.
void RunInstallation(WrapperState& state) {
    if (!OfferSponsor(state)) return;
    if (state.silent) CreateSilentInstallMarker();
    const LONG cleared = ClearMSIStatus();
    if (cleared != 0) {
        logit(tstrings::format("initial ClearMSIStatus() failed.  Return Code: %d, ErrorCode: %d",
                               static_cast<int>(cleared), static_cast<int>(GetLastError())));
        state.resultCode = static_cast<int>(cleared);
        return;
    }
    if (!state.installDir.empty()) {
        AppendInstallDir(state.installDir.c_str(), state.installerOptions);
    }
    logit(tstrings::format("szInstallerOptions = %s\n", state.installerOptions.c_str()));
    if (!ExportRuntimeConfiguration(state)) {
        // An installation that did not run is not reported as a success.
        state.resultCode = kExitConfigurationExportFailed;
        return;
    }

    // Stage 25.6: the dialog creates the operation mailbox before anything reports to it.
    std::unique_ptr<CSetupProgressDialog> progressDialog(new CSetupProgressDialog(0));
    if (!state.silent) progressDialog->Create(GetDesktopWindow());

    state.installerOptions = state.installerOptions + " " + state.transforms;
    state.resultCode = ExecuteInstallation(state.configuration.get(), state.runtimeHold.path(),
                                           state.installerOptions);
    DWORD msiStatusA = 0;
    DWORD msiStatusB = 0;
    if (state.resultCode != 0) {
        RestoreRuntimeConfiguration(state);
        const LONG got = GetMSIStatus(msiStatusA, msiStatusB);
        if (got != 0) {
            logit(tstrings::format("GetMSIStatus() failed.  Return Code: %d, ErrorCode: %d",
                                   static_cast<int>(got), static_cast<int>(GetLastError())));
        }
        const LONG clearedAfter = ClearMSIStatus();
        if (clearedAfter != 0) {
            logit(tstrings::format(
                "ClearMSIStatus() after get failed.  Return Code: %d, ErrorCode: %d",
                static_cast<int>(clearedAfter), static_cast<int>(GetLastError())));
        }
    }
    if (state.configuration->IsEnabled(BoolKey::DynamicBaselineOff) &&
        !disableDynamicBaselining()) {
        logit("Attempt to Disable Dynamic Baselines FAILED.\n");
    }
    if (state.resultCode == 0) {
        state.autoUpdateResult = InstallAutoUpdate(
            state.autoUpdateHold.path(), state.configuration->IsEnabled(BoolKey::AutoUpdate));
    }
    DeployAcceptedOffer(state);
    const bool showMedToHigh = LogSecurityLevel(state);
    std::string removalPingText;  // the removal's results for the final ping
    if (!state.silent) {
        progressDialog->Hide();
        if (state.resultCode == 0) removalPingText = RunOutOfDateRemoval();
        ShowResultPage(state, showMedToHigh);
        progressDialog->Destroy();
    }
    RemoveLauncherCopies();
    ReadReplacedVersion(state);

    char deployStatus[kDeployStatusSize] = "YY";
    DWORD size = sizeof deployStatus - 1;
    if (GetTreMetrics(nullptr, "RegDeployStatus", deployStatus, size) != ERROR_SUCCESS) {
        lstrcpynA(deployStatus, "YY", sizeof deployStatus);
    }
    SendPingAtExit(state, state.configuration.get(), static_cast<int>(msiStatusA),
                   static_cast<int>(msiStatusB), deployStatus, removalPingText.c_str());
    // Stage 26.
    progressDialog.reset();
}

}  // namespace

int RunInstaller() {
    // Before anything could load a library by name.
    restrictLibrarySearch();
    WrapperState state;
    DeleteStaleBaseImages();
    state.familyUpgrade = IsThisAFamilyUpgrade();
    ComInitializer com;  // released after the last record of every exit below
    InitializeCommonControls();

    FindOlderVersions(state);
    SetInstallStatus(nullptr);
    state.installerOptions = " ";
    state.descriptionUrl = DescriptionUrl();

    if (!LoadOptions(state, GetCommandLineW())) {
        return kExitOptionsNotLoaded;
    }
    // Every text from here on is in the UI language.
    setResourceLanguage(state.uiLanguage);
    if (RunDialogTestSwitches(state) || RunConfigErrorTestSwitch(state)) {
        return kExitTestSwitch;
    }
    AddPassThroughOptions(state);

    if (AnotherInstallationIsRunning(state)) {
        return kExitAnotherInstallation;
    }
    switch (CheckExistingInstallation(state.staticInstall, state.silent)) {
        case 0:
            LOG_INFO("A newer TRE  build already exists. Exit install");
            return kExitNewerBuildInstalled;
        case -1:
            return kExitStaticCopyInstalled;
        default:
            break;
    }
    WarnAboutOldWindows(state);
    if (!SetInstallFlag()) {
        return kExitInstallFlagNotSet;
    }
    if (state.showUsage) {
        ShowUsage(state);
        state.resultCode = kExitUsage;
        return FinalCleanup(state);
    }
    // The pings report the method that the options chose.
    SetPingMethod(state.method);
    const int unreachable = CheckDescriptionReachable(state);
    if (unreachable != 0) {
        return unreachable;
    }
    if (!CheckDiskSpace(state)) {
        state.resultCode = kExitNotEnoughDiskSpace;
        return FinalCleanup(state);
    }
    const DownloadStagesResult download = RunDownloadStages(state);
    if (download.exit) {
        state.resultCode = download.code;
        return download.finalCleanup ? FinalCleanup(state) : download.code;
    }

    // Stage 23: the method reaches the package when pings are on.
    if (pingState().pingsEnabled && state.method.size() >= 2) {
        state.installerOptions += " METHOD=" + msi::quotePropertyValue(state.method) + " ";
    }
    // Stage 24: a silent run has no wizard.
    if (!state.silent && !RunWizard(state)) return FinalCleanup(state);
    RunInstallation(state);
    return FinalCleanup(state);
}
