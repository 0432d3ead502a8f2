/*
 * Runs the download stages in a fixed order over one WrapperState: it settles the package name and
 * paths, fills a DownloadSession, downloads silently or through the dialog, and copies the results
 * back. Then it checks and uncompresses the files and verifies the runtime package. Failures up to
 * the uncompression are recorded in state.resultCode, and the checks run only while it is 0, so
 * the first failure reaches the common exit of stage 20, which logs it, shows it where allowed and
 * sends the ping. A default-constructed result tells the caller to carry on with the installation.
 */
#include "installer/download/download_stages_win.h"

#include "foundation/win.h"

#include <cstdio>
#include <cstring>

#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "installer/download/download_session_win.h"
#include "installer/download/download_worker_win.h"
#include "installer/wizard/download_dialog_win.h"
#include "installer/flow/exit_ping_win.h"
#include "installer/flow/install_flag_win.h"
#include "installer/flow/leftovers_win.h"
#include "installer/flow/messages_win.h"
#include "installer/packages/package_integrity_win.h"
#include "installer/packages/package_paths_win.h"
#include "installer/packages/package_uncompress_win.h"
#include "installer/flow/wrapper_state.h"
#include "installer/sponsor/sponsor_win.h"
#include "metrics/ping_state.h"
#include "platform/all_utils.h"
#include "platform/file_path.h"
#include "platform/sys_info.h"
#include "resources/resource_ids.h"

namespace {

// Failures pass finalCleanup as true; a download-only run that has done its work passes false.
DownloadStagesResult exitWith(int code, bool finalCleanup) {
    DownloadStagesResult result;
    result.exit = true;
    result.finalCleanup = finalCleanup;
    result.code = code;
    return result;
}

// Stage 19: the downloaded files accepted and uncompressed. Each is copied
// into the working folder while its digest is taken; the copies are what is
// uncompressed, checked and used.
void CheckDownloadedFiles(WrapperState& state, char* message) {
    // Without the folder there is nowhere to put the copies, so nothing is checked. The text in
    // `message` is what stage 20 logs and shows.
    if (!state.workingFolder.create()) {
        std::snprintf(message, kDiagnosticTextSize, "%s",
                      "The downloaded files cannot be checked: no working folder.");
        state.resultCode = kExitPackagesNotDownloaded;
        return;
    }
    const WorkingFolder& folder = state.workingFolder;
    const std::string runtimeCopy = folder.file(fileName(state.packagePath));
    const std::string autoUpdateCopy = folder.file(kAutoUpdatePackage);
    // Both packages are tested before deciding, because one of them is enough for a normal run.
    // With only the auto-update package there, an installation goes on but a download-only run
    // fails.
    const bool runtimeThere = IsFileDownloaded(state.packagePath.c_str(), message,
                                               &state.runtimeHold, runtimeCopy.c_str());
    const bool autoUpdateThere = IsFileDownloaded(state.autoUpdatePath.c_str(), message,
                                                  &state.autoUpdateHold, autoUpdateCopy.c_str());
    // A download-only run leaves the runtime package compressed: nothing later
    // would notice that it is missing or corrupt, so it must pass here.
    if (!(runtimeThere || autoUpdateThere) || (state.downloadOnly && !runtimeThere)) {
        state.resultCode = kExitPackagesNotDownloaded;
        logit("!IsFileDownloaded");
        return;
    }
    // This step runs in both modes, so a bad auto-update package also fails a download-only run.
    if (!UncompressDownloadedFile(folder.path().c_str(), autoUpdateCopy.c_str(), message,
                                  &state.autoUpdateHold)) {
        state.resultCode = kExitUncompressionFailed;
        logit("UncompressDownloadedFiles failed when uncompressing Auto Update MSI");
        return;
    }
    // A download-only run leaves both downloads as they were checked: what was
    // uncompressed is only the copy, which goes with the working folder.
    if (!state.downloadOnly && !UncompressDownloadedFile(folder.path().c_str(), runtimeCopy.c_str(),
                                                         message, &state.runtimeHold)) {
        state.resultCode = kExitUncompressionFailed;
        logit("UncompressDownloadedFile failed for 32-bit TRE MSI");
    }
}

}  // namespace

DownloadStagesResult RunDownloadStages(WrapperState& state) {
    // Stage 15.
    state.packageName = ChoosePackageName();
    // This must precede the copy into the session below, which decides whether the sponsor library
    // is fetched.
    if (state.silent && !state.downloadOnly) state.sponsorsEnabled = 0;

    // Stage 16.
    std::string downloadFolder;
    std::string autoUpdateFolder;
    BuildPackagePath(state.packagePath, downloadFolder, state.packageName,
                     SysInfo::isNative64BitProcess());
    BuildAutoUpdatePath(state.autoUpdatePath, autoUpdateFolder);

    // Stage 17.
    DownloadSession session;
    // The session gets its own copies of the strings, so the name and paths must be final by now.
    // The configuration is only lent: `state` keeps owning it and outlives the session.
    session.configuration = state.configuration.get();
    session.descriptionUrl = state.descriptionUrl;
    session.installerOptions = state.installerOptions;
    session.packagePath = state.packagePath;
    session.autoUpdatePath = state.autoUpdatePath;
    session.packageName = state.packageName;
    session.method = state.method;
    session.sponsorPreference = state.sponsorPreference;
    session.uiLanguage = state.uiLanguage;
    session.sponsorsEnabled = state.sponsorsEnabled;
    session.downloadOnly = state.downloadOnly;
    session.silent = state.silent;
    session.showWelcome = !state.silent;
    bool cancelledByUser = false;
    if (state.silent) {
        // The silent path has two early outcomes. A failure only sets the code and falls through
        // to the common exit; a skipped download-only run leaves at once, because there are no
        // packages to check.
        if (!DownloadSilently(session)) {
            state.resultCode = kExitSilentDownloadFailed;
        } else if (session.skipDownload && state.downloadOnly) {
            ReleaseInstallFlag();
            return exitWith(kExitDownloadOnlyFinished, false);
        }
    } else {
        // The worker is declared before the dialog and so is destroyed after it. Its destructor
        // joins the download thread at the end of this block, so the session's strings can be read
        // below without a lock.
        SessionDownloadWorker worker(session);
        CDownloadDialog dialog(worker, session.showWelcome);
        if (dialog.DoModal(nullptr) != IDOK) state.resultCode = kExitDownloadDialogFailed;
        // A cancel gives the same result code as a failed download; this flag only changes the
        // message text and suppresses the error box.
        cancelledByUser = dialog.cancelled();
        state.changeFolderRequested = dialog.changeFolderRequested;
    }
    // Copied back even after a failure, since the base URL is part of the failure text below.
    state.baseUrl = session.baseUrl;
    state.installerOptions = session.installerOptions;
    state.sponsorPreference = session.sponsorPreference;
    state.sponsorLibraryPath = session.sponsorLibraryPath;

    // Stage 18.
    char message[kDiagnosticTextSize] = {};
    // A non-zero code also skips the checks of stage 19, so the text written here is still in
    // `message` when stage 20 reports it.
    if (state.resultCode != 0) {
        std::snprintf(message, sizeof message,
                      cancelledByUser ? "Download Cancelled by User: from=%s/%s.msi, to=%s"
                                      : "Download failed: from=%s/%s.msi, to=%s",
                      state.baseUrl.c_str(), state.packageName.c_str(), state.packagePath.c_str());
        logit(message);
    }

    // Stage 19.
    SaveUpdatePolicyValues(state.method, !state.silent);
    if (state.resultCode == 0) {
        logit(tstrings::format("Msi file from URL=%s/%s.msi, downloaded to=%s",
                               state.baseUrl.c_str(), state.packageName.c_str(),
                               state.packagePath.c_str()));
    }
    // The download may have changed the flag, so the session's value replaces the one passed in.
    state.sponsorsEnabled = session.sponsorsEnabled;
    if (state.resultCode == 0) CheckDownloadedFiles(state, message);
    if (state.resultCode == 0 && state.sponsorsEnabled) {
        state.sponsorStatus =
            CheckSponsorLibrary(state.sponsorLibraryPath, descriptionValues().sponsorChecksum,
                                state.workingFolder.path(), state.sponsorHold);
        // A library that is not accepted only switches the sponsor off; resultCode stays 0 and the
        // installation continues.
        if (state.sponsorStatus != kSponsorAccepted) state.sponsorsEnabled = 0;
    }

    // Stage 20.
    if (state.resultCode != 0) {
        // Silent runs keep the reason in the log; interactive ones show it.
        LOG_ERROR("Download stage failed (" << state.resultCode << "): " << message);
        const int code = state.resultCode;
        if (!state.silent && !cancelledByUser &&
            (code == kExitSilentDownloadFailed || code == kExitPackagesNotDownloaded ||
             code == kExitUncompressionFailed || code == kExitDownloadDialogFailed)) {
            ShowMessage(message, IDS_ERROR_CAPTION, MB_ICONERROR);
        }
        // Failed downloads report the session's own error first and the job's error only when that
        // is 0: errorCode 881 is sent as 881 whatever the job says, while errorCode 0 with job
        // error 5 sends 5. Failed checks of downloaded files report downloadDetail instead.
        if (code == kExitSilentDownloadFailed || code == kExitDownloadDialogFailed) {
            const int detail = session.errorCode != 0 ? session.errorCode : session.job.error();
            SendPingAtExit(state, state.configuration.get(), detail, session.job.errorDetail());
        } else {
            SendPingAtExit(state, state.configuration.get(), downloadDetail, 0);
        }
        return exitWith(code, true);
    }

    // Stage 21.
    if (state.downloadOnly) {
        // Download-only runs end here, after the file checks but before the integrity check below,
        // which only an installation reaches.
        ReleaseInstallFlag();
        return exitWith(kExitDownloadOnlyFinished, false);
    }

    // Stage 22.
    const std::string runtimeCopy = state.runtimeHold.path();
    // The path comes from the hold, not from state.packagePath, so the check looks at the file the
    // earlier steps worked on rather than the one in the download folder.
    const int integrity = CheckFileIntegrity(runtimeCopy.c_str(), state.baseUrl.c_str(),
                                             &state.runtimeHold, !state.silent);
    // Any other value serves as both the result code and the exit code.
    if (integrity != kIntegrityTrusted) {
        state.resultCode = integrity;
        SendPingAtExit(state, state.configuration.get(), downloadDetail, 0);
        return exitWith(integrity, true);
    }
    return DownloadStagesResult();
}
