/*
 * Holds the checks that can stop or warn a run before its downloads. Each takes the run's options
 * and shows its message only where a user is expected to see it. The checks that can end the run
 * answer with a StageResult, which also carries whether the final clean-up is still due; the
 * warning and the usage text return nothing.
 */
#include "installer/flow/guards_win.h"

#include "foundation/win.h"

#include <cstdlib>

#include "foundation/logit.h"
#include "foundation/tstrings.h"
#include "installer/common/exit_codes.h"
#include "installer/common/install_paths_win.h"
#include "installer/common/messages_win.h"
#include "installer/flow/disk_space.h"
#include "installer/flow/install_flag_win.h"
#include "platform/sys_info.h"
#include "product/product_settings.h"
#include "resources/resource_ids.h"

void WarnAboutOldWindows(const RunOptions& options) {
    // Levels above 1 need no warning. At 1 or below a silent run still leaves the log line, only
    // the message box is dropped.
    if (SysInfo::osLevel() > 1) {
        return;
    }
    if (!options.silent) {
        const std::wstring family = tstrings::fromAnsi(product::kFamilyText);
        const std::wstring address = tstrings::fromAnsi(product::kSystemRequirementsUrl);
        ShowMessage(FormatResourceText(IDS_OLD_WINDOWS_WARNING, family.c_str(), address.c_str()),
                    IDS_WARNING_CAPTION, MB_ICONINFORMATION | MB_TASKMODAL);
    }
    logit("This is an unsupported operationg system.");
}

StageResult CheckNoOtherInstallation(const RunOptions& options) {
    std::string flagPath;
    if (!GetInstallFlagPath(flagPath)) {
        // The file only serves older installers: the flag itself is still asked.
        logit("Fail to get the file path for Teko install flag ");
        // An empty path is allowed by IsInstallFlagHeld: it skips the leftover file and asks the
        // mutex alone.
        flagPath.clear();
    }
    if (!IsInstallFlagHeld(flagPath)) {
        return StageResult::goOn();
    }
    if (!options.silent) {
        ShowMessage(LoadResourceText(IDS_INSTALL_IN_PROGRESS), IDS_INSTALL_IN_PROGRESS_CAPTION,
                    MB_ICONINFORMATION);
    }
    logit(
        "Another Teko installation is in progress. You must complete that installation before "
        "you can run this installer.");
    return StageResult::exitWith(kExitAnotherInstallation);
}

void ShowUsage(const RunOptions& options) {
    if (!options.silent) {
        const std::wstring program = tstrings::fromAnsi(options.programArgument);
        ShowMessage(FormatResourceText(IDS_USAGE, program.c_str()), IDS_ERROR_CAPTION,
                    MB_ICONERROR);
    }
}

StageResult CheckDiskSpace(const RunOptions& options) {
    std::string userData;
    GetUserDataFolder(userData);
    char drive[_MAX_DRIVE] = {};
    // Only the drive part is wanted, so the other outputs are null with size 0. A folder such as
    // C:\Users\x gives "C:", and the backslash added below makes it the root "C:\".
    _splitpath_s(userData.c_str(), drive, sizeof drive, nullptr, 0, nullptr, 0, nullptr, 0);
    const std::string root = std::string(drive) + "\\";
    if (HasEnoughDiskSpace(root.c_str())) {
        return StageResult::goOn();
    }
    // A download-only run gets the text in the log, silent or not, and never a message box. An
    // interactive full run gets the box, and a silent full run gets neither, just the exit code.
    if (!options.silent || options.downloadOnly) {
        const std::wstring message =
            LoadResourceText(IDS_NOT_ENOUGH_DISK_SPACE) + LoadResourceText(IDS_RESOLVE_ISSUES);
        if (options.downloadOnly) {
            logit(tstrings::toUtf8(message));
        } else {
            ShowMessage(message, IDS_ERROR_CAPTION, MB_ICONERROR);
        }
    }
    return StageResult::exitAfterCleanup(kExitNotEnoughDiskSpace);
}
