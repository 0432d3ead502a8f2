#include "installer/flow/download_stages_win.h"

#include "foundation/win.h"

#include <cstdio>
#include <cstring>

#include "foundation/logit.h"
#include "foundation/file_path.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "installer/common/messages_win.h"
#include "installer/download/download_dialog_win.h"
#include "installer/download/download_session_win.h"
#include "installer/download/download_worker_win.h"
#include "installer/flow/exit_ping_win.h"
#include "installer/flow/leftovers_win.h"
#include "installer/flow/wrapper_state.h"
#include "installer/packages/package_integrity_win.h"
#include "installer/packages/package_paths_win.h"
#include "installer/packages/package_uncompress_win.h"
#include "installer/sponsor/sponsor_win.h"
#include "metrics/ping_state.h"
#include "platform/sys_info.h"
#include "resources/resource_ids.h"

namespace {

// The downloaded files accepted and uncompressed. Each is copied into the
// working folder while its digest is taken; the copies are what is
// uncompressed, checked and used.
void CheckDownloadedFiles(const RunOptions& options, Downloads& downloads, Outcome& outcome,
                          char* message) {
    if (!downloads.workingFolder.create()) {
        std::snprintf(message, kDiagnosticTextSize, "%s",
                      "The downloaded files cannot be checked: no working folder.");
        outcome.resultCode = kExitPackagesNotDownloaded;
        return;
    }
    const WorkingFolder& folder = downloads.workingFolder;
    const std::string runtimeCopy = folder.file(fileName(downloads.packagePath));
    const std::string autoUpdateCopy = folder.file(kAutoUpdatePackage);
    const bool runtimeThere = IsFileDownloaded(downloads.packagePath.c_str(), message,
                                               &downloads.runtimeHold, runtimeCopy.c_str());
    const bool autoUpdateThere =
        IsFileDownloaded(downloads.autoUpdatePath.c_str(), message, &downloads.autoUpdateHold,
                         autoUpdateCopy.c_str());
    // A download-only run leaves the runtime package compressed: nothing later
    // would notice that it is missing or corrupt, so it must pass here.
    if (!(runtimeThere || autoUpdateThere) || (options.downloadOnly && !runtimeThere)) {
        outcome.resultCode = kExitPackagesNotDownloaded;
        logit("!IsFileDownloaded");
        return;
    }
    if (!UncompressDownloadedFile(folder.path().c_str(), autoUpdateCopy.c_str(), message,
                                  &downloads.autoUpdateHold)) {
        outcome.resultCode = kExitUncompressionFailed;
        logit("UncompressDownloadedFiles failed when uncompressing Auto Update MSI");
        return;
    }
    // A download-only run leaves both downloads as they were checked: what was
    // uncompressed is only the copy, which goes with the working folder.
    if (!options.downloadOnly &&
        !UncompressDownloadedFile(folder.path().c_str(), runtimeCopy.c_str(), message,
                                  &downloads.runtimeHold)) {
        outcome.resultCode = kExitUncompressionFailed;
        logit("UncompressDownloadedFile failed for 32-bit TRE MSI");
    }
}

// The package (the patch when this family's base image is cached) and where
// the packages are downloaded. A silent installation has no sponsor offer.
void ChoosePackages(const RunOptions& options, WrapperState& state) {
    Downloads& downloads = state.downloads;
    downloads.packageName = ChoosePackageName();
    if (options.silent && !options.downloadOnly) state.sponsor.enabled = false;
    std::string downloadFolder;
    std::string autoUpdateFolder;
    BuildPackagePath(downloads.packagePath, downloadFolder, downloads.packageName,
                     SysInfo::isNative64BitProcess());
    BuildAutoUpdatePath(downloads.autoUpdatePath, autoUpdateFolder);
}

// What the download of the description and the packages starts from.
void StartSession(const RunOptions& options, const WrapperState& state, DownloadSession& session) {
    session.configuration = options.configuration.get();
    session.descriptionUrl = options.descriptionUrl;
    session.installerOptions = state.installation.installerOptions;
    session.packagePath = state.downloads.packagePath;
    session.autoUpdatePath = state.downloads.autoUpdatePath;
    session.packageName = state.downloads.packageName;
    session.method = options.method;
    session.sponsorPreference = state.sponsor.preference;
    session.uiLanguage = options.uiLanguage;
    session.sponsorsEnabled = state.sponsor.enabled;
    session.downloadOnly = options.downloadOnly;
    session.silent = options.silent;
    session.showWelcome = !options.silent;
}

// The download, on this thread when silent, in the download dialog (with the
// welcome page) otherwise; what the session learnt goes back to the run
// state; `cancelledByUser` is set when the person cancelled the dialog. False
// when a silent download-only run found nothing to download.
bool Download(const RunOptions& options, WrapperState& state, DownloadSession& session,
              bool& cancelledByUser) {
    if (options.silent) {
        if (!DownloadSilently(session)) {
            state.outcome.resultCode = kExitSilentDownloadFailed;
        } else if (session.skipDownload && options.downloadOnly) {
            return false;
        }
    } else {
        SessionDownloadWorker worker(session);
        CDownloadDialog dialog(worker, session.showWelcome);
        if (dialog.DoModal(nullptr) != IDOK) state.outcome.resultCode = kExitDownloadDialogFailed;
        cancelledByUser = dialog.cancelled();
        state.installation.changeFolderRequested = dialog.changeFolderRequested;
    }
    state.downloads.baseUrl = session.baseUrl;
    state.installation.installerOptions = session.installerOptions;
    state.sponsor.preference = session.sponsorPreference;
    state.sponsor.libraryPath = session.sponsorLibraryPath;
    return true;
}

// The update policy values, then the checks of what was downloaded: the
// packages, and the sponsor library while the offer may still run.
void CheckDownloads(const RunOptions& options, WrapperState& state, const DownloadSession& session,
                    char* message) {
    const Downloads& downloads = state.downloads;
    SponsorOffer& sponsor = state.sponsor;
    Outcome& outcome = state.outcome;
    SaveUpdatePolicyValues(options.method, !options.silent);
    if (outcome.resultCode == 0) {
        logit(tstrings::format("Msi file from URL=%s/%s.msi, downloaded to=%s",
                               downloads.baseUrl.c_str(), downloads.packageName.c_str(),
                               downloads.packagePath.c_str()));
    }
    sponsor.enabled = session.sponsorsEnabled;
    if (outcome.resultCode == 0) CheckDownloadedFiles(options, state.downloads, outcome, message);
    if (outcome.resultCode == 0 && sponsor.enabled) {
        sponsor.status =
            CheckSponsorLibrary(sponsor.libraryPath, descriptionValues().sponsorChecksum,
                                downloads.workingFolder.path(), sponsor.hold);
        if (sponsor.status != kSponsorAccepted) sponsor.enabled = false;
    }
}

// A failed download or check: the reason is logged (and shown to a person
// who did not cancel), the ping is sent, and the run ends after the final
// clean-up.
StageResult FailDownload(const RunOptions& options, const WrapperState& state,
                         const DownloadSession& session, bool cancelledByUser,
                         const char* message) {
    const int code = state.outcome.resultCode;
    LOG_ERROR("Download stage failed (" << code << "): " << message);
    if (!options.silent && !cancelledByUser &&
        (code == kExitSilentDownloadFailed || code == kExitPackagesNotDownloaded ||
         code == kExitUncompressionFailed || code == kExitDownloadDialogFailed)) {
        ShowMessage(message, IDS_ERROR_CAPTION, MB_ICONERROR);
    }
    if (code == kExitSilentDownloadFailed || code == kExitDownloadDialogFailed) {
        const int detail = session.errorCode != 0 ? session.errorCode : session.job.error();
        SendPingAtExit(state, options.configuration.get(), detail, session.job.errorDetail());
    } else {
        SendPingAtExit(state, options.configuration.get(), downloadDetail, 0);
    }
    return StageResult::exitAfterCleanup(code);
}

}  // namespace

StageResult RunDownloadStages(const RunOptions& options, WrapperState& state) {
    ChoosePackages(options, state);
    DownloadSession session;
    StartSession(options, state, session);
    bool cancelledByUser = false;
    if (!Download(options, state, session, cancelledByUser)) {
        return StageResult::exitWith(kExitDownloadOnlyFinished);
    }
    // A failed or cancelled download is recorded.
    char message[kDiagnosticTextSize] = {};
    if (state.outcome.resultCode != 0) {
        std::snprintf(message, sizeof message,
                      cancelledByUser ? "Download Cancelled by User: from=%s/%s.msi, to=%s"
                                      : "Download failed: from=%s/%s.msi, to=%s",
                      state.downloads.baseUrl.c_str(), state.downloads.packageName.c_str(),
                      state.downloads.packagePath.c_str());
        logit(message);
    }
    CheckDownloads(options, state, session, message);
    if (state.outcome.resultCode != 0) {
        return FailDownload(options, state, session, cancelledByUser, message);
    }
    // A download-only run stops here.
    if (options.downloadOnly) {
        return StageResult::exitWith(kExitDownloadOnlyFinished);
    }
    // The runtime package's signature.
    Downloads& downloads = state.downloads;
    const std::string runtimeCopy = downloads.runtimeHold.path();
    const int integrity = CheckFileIntegrity(runtimeCopy.c_str(), downloads.baseUrl.c_str(),
                                             &downloads.runtimeHold, !options.silent);
    if (integrity != kIntegrityTrusted) {
        state.outcome.resultCode = integrity;
        SendPingAtExit(state, options.configuration.get(), downloadDetail, 0);
        return StageResult::exitAfterCleanup(integrity);
    }
    return StageResult::goOn();
}
