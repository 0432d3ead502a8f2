#include "installer/flow/download_stages_win.h"

#include "foundation/win.h"

#include <cstdio>
#include <cstring>

#include "foundation/all_utils.h"
#include "foundation/file_path.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "installer/common/messages_win.h"
#include "installer/download/download_dialog_win.h"
#include "installer/download/download_session_win.h"
#include "installer/download/download_worker_win.h"
#include "installer/flow/exit_ping_win.h"
#include "installer/flow/install_flag_win.h"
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

}  // namespace

StageResult RunDownloadStages(const RunOptions& options, WrapperState& state) {
    Downloads& downloads = state.downloads;
    SponsorOffer& sponsor = state.sponsor;
    Outcome& outcome = state.outcome;
    // The package: the patch when this family's base image is cached. A silent
    // installation has no sponsor offer.
    downloads.packageName = ChoosePackageName();
    if (options.silent && !options.downloadOnly) sponsor.enabled = false;

    // Where the packages are downloaded.
    std::string downloadFolder;
    std::string autoUpdateFolder;
    BuildPackagePath(downloads.packagePath, downloadFolder, downloads.packageName,
                     SysInfo::isNative64BitProcess());
    BuildAutoUpdatePath(downloads.autoUpdatePath, autoUpdateFolder);

    // The download of the description and the packages.
    DownloadSession session;
    session.configuration = options.configuration.get();
    session.descriptionUrl = options.descriptionUrl;
    session.installerOptions = state.installation.installerOptions;
    session.packagePath = downloads.packagePath;
    session.autoUpdatePath = downloads.autoUpdatePath;
    session.packageName = downloads.packageName;
    session.method = options.method;
    session.sponsorPreference = sponsor.preference;
    session.uiLanguage = options.uiLanguage;
    session.sponsorsEnabled = sponsor.enabled;
    session.downloadOnly = options.downloadOnly;
    session.silent = options.silent;
    session.showWelcome = !options.silent;
    bool cancelledByUser = false;
    if (options.silent) {
        if (!DownloadSilently(session)) {
            outcome.resultCode = kExitSilentDownloadFailed;
        } else if (session.skipDownload && options.downloadOnly) {
            ReleaseInstallFlag();
            return StageResult::exitWith(kExitDownloadOnlyFinished);
        }
    } else {
        SessionDownloadWorker worker(session);
        CDownloadDialog dialog(worker, session.showWelcome);
        if (dialog.DoModal(nullptr) != IDOK) outcome.resultCode = kExitDownloadDialogFailed;
        cancelledByUser = dialog.cancelled();
        state.installation.changeFolderRequested = dialog.changeFolderRequested;
    }
    downloads.baseUrl = session.baseUrl;
    state.installation.installerOptions = session.installerOptions;
    sponsor.preference = session.sponsorPreference;
    sponsor.libraryPath = session.sponsorLibraryPath;

    // A failed or cancelled download is recorded.
    char message[kDiagnosticTextSize] = {};
    if (outcome.resultCode != 0) {
        std::snprintf(message, sizeof message,
                      cancelledByUser ? "Download Cancelled by User: from=%s/%s.msi, to=%s"
                                      : "Download failed: from=%s/%s.msi, to=%s",
                      downloads.baseUrl.c_str(), downloads.packageName.c_str(),
                      downloads.packagePath.c_str());
        logit(message);
    }

    // The update policy values, then the checks of what was downloaded.
    SaveUpdatePolicyValues(options.method, !options.silent);
    if (outcome.resultCode == 0) {
        logit(tstrings::format("Msi file from URL=%s/%s.msi, downloaded to=%s",
                               downloads.baseUrl.c_str(), downloads.packageName.c_str(),
                               downloads.packagePath.c_str()));
    }
    sponsor.enabled = session.sponsorsEnabled;
    if (outcome.resultCode == 0) CheckDownloadedFiles(options, downloads, outcome, message);
    if (outcome.resultCode == 0 && sponsor.enabled) {
        sponsor.status =
            CheckSponsorLibrary(sponsor.libraryPath, descriptionValues().sponsorChecksum,
                                downloads.workingFolder.path(), sponsor.hold);
        if (sponsor.status != kSponsorAccepted) sponsor.enabled = false;
    }

    // A failure ends the run after its ping.
    if (outcome.resultCode != 0) {
        // Silent runs keep the reason in the log; interactive ones show it.
        LOG_ERROR("Download stage failed (" << outcome.resultCode << "): " << message);
        const int code = outcome.resultCode;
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

    // A download-only run stops here.
    if (options.downloadOnly) {
        ReleaseInstallFlag();
        return StageResult::exitWith(kExitDownloadOnlyFinished);
    }

    // The runtime package's signature.
    const std::string runtimeCopy = downloads.runtimeHold.path();
    const int integrity = CheckFileIntegrity(runtimeCopy.c_str(), downloads.baseUrl.c_str(),
                                             &downloads.runtimeHold, !options.silent);
    if (integrity != kIntegrityTrusted) {
        outcome.resultCode = integrity;
        SendPingAtExit(state, options.configuration.get(), downloadDetail, 0);
        return StageResult::exitAfterCleanup(integrity);
    }
    return StageResult::goOn();
}
