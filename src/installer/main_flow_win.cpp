#include "installer/main_flow_win.h"

#include "foundation/win.h"

#include <commctrl.h>

#include <cstdlib>

#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "installer/disk_space.h"
#include "installer/early_options_win.h"
#include "installer/install_flag_win.h"
#include "installer/install_paths_win.h"
#include "installer/messages_win.h"
#include "installer/wrapper_state.h"
#include "platform/all_utils.h"
#include "platform/com_initializer_win.h"
#include "resources/resource_ids.h"

namespace {

// Exit codes of the stages built so far.
const int kExitAnotherInstallation = -1;  // also: the flag cannot be set
const int kExitUsage = -2;
const int kExitNotEnoughDiskSpace = -3;
const int kExitStagesMissing = -1;

const DWORD kCommonControlClasses = 0x80FF;

void InitializeCommonControls() {
    INITCOMMONCONTROLSEX controls;
    controls.dwSize = 8;  // the structure's size, as old comctl32 versions expect it
    controls.dwICC = kCommonControlClasses;
    if (!InitCommonControlsEx(&controls)) {
        LOG_ERROR("Could not initialize common controls!");
    }
}

void ReadOptions(WrapperState& state) {
    const EarlyOptions options = ReadEarlyOptions(GetCommandLineW());
    state.silent = options.silent;
    state.downloadOnly = options.downloadOnly;
    state.showUsage = options.showUsage;
    state.programArgument = options.programArgument;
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
        ShowMessage(LoadResourceString(IDS_INSTALL_IN_PROGRESS), IDS_INSTALL_IN_PROGRESS_CAPTION,
                    MB_ICONINFORMATION);
    }
    logit("Another Teko installation is in progress. You must complete that installation before "
          "you can run this installer.");
    return true;
}

void ShowUsage(const WrapperState& state) {
    if (!state.silent) {
        const std::string usage = LoadResourceString(IDS_USAGE);
        ShowMessage(tstrings::format(usage.c_str(), state.programArgument.c_str()), IDS_ERROR_CAPTION,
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
        const std::string message =
            LoadResourceString(IDS_NOT_ENOUGH_DISK_SPACE) + LoadResourceString(IDS_RESOLVE_ISSUES);
        if (state.downloadOnly) {
            logit(message);
        } else {
            ShowMessage(message, IDS_ERROR_CAPTION, MB_ICONERROR);
        }
    }
    return false;
}

// The final clean-up that every late exit passes through.
int FinalCleanup(const WrapperState& state) {
    ReleaseInstallFlag();
    logit("Wrapper exit code: " + tstrings::toString(state.resultCode));
    return state.resultCode;
}

}  // namespace

int RunInstaller() {
    // Keep the current folder out of the library search path.
    SetDllDirectoryA("");
    ComInitializer com;  // released after the last record of every exit below
    InitializeCommonControls();

    WrapperState state;
    ReadOptions(state);

    if (AnotherInstallationIsRunning(state)) {
        return kExitAnotherInstallation;
    }
    if (!SetInstallFlag()) {
        return kExitAnotherInstallation;
    }
    if (state.showUsage) {
        ShowUsage(state);
        state.resultCode = kExitUsage;
        return FinalCleanup(state);
    }
    if (!CheckDiskSpace(state)) {
        state.resultCode = kExitNotEnoughDiskSpace;
        return FinalCleanup(state);
    }

    // The download and installation stages are not part of this build yet.
    LOG_ERROR("This build stops before the download: the later stages are not built yet.");
    state.resultCode = kExitStagesMissing;
    return FinalCleanup(state);
}
