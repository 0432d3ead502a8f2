// The download stage: the installer description and the packages, fetched one
// after the other with a DownloadJob. The download dialog runs DownloadThread
// on a worker thread; a silent run calls DownloadSilently on its own thread.
// Both share DownloadSession, the state the dialog keeps.
#pragma once

#include "foundation/win.h"

#include <atomic>
#include <string>

#include "installer/common/exit_codes.h"
#include "installer/download/download_job_win.h"

class InstallConfigData;

// What the hosting dialog does for the download (nothing exists in a silent run).
class DownloadHost : public DownloadProgress {
  public:
    virtual HWND owner() = 0;                 // owner of message boxes
    virtual void descriptionReady() = 0;      // a variant of the description applied
    virtual void finished(bool success) = 0;  // posts IDOK or IDCANCEL to the dialog
};

// Values of the installer description that outlive the download.
struct DescriptionValues {
    std::string sponsorChecksum;   // expected checksum of the sponsor library
    std::string countryLookupUrl;  // where GetCountry asks
};
DescriptionValues& descriptionValues();

struct DownloadSession {
    int errorCode = 0;  // reported to the pings; its values are in installer/common/exit_codes.h
    DownloadJob job;
    DownloadHost* host = nullptr;  // null: silent

    // Inputs, and the buffers of the run that the description fills.
    const InstallConfigData* configuration = nullptr;
    std::string descriptionUrl;
    std::string baseUrl;
    std::string installerOptions;
    std::string packagePath;
    std::string autoUpdatePath;
    std::string sponsorLibraryPath;
    std::string packageName;
    std::string method = "txpi";
    std::string sponsorPreference;
    unsigned short uiLanguage = 1033;
    int sponsorsEnabled = 0;  // in/out: the sponsor library is downloaded too
    bool downloadOnly = false;
    bool silent = false;
    bool showWelcome = false;

    DWORD startTime = 0;
    bool skipDownload = false;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> failed{false};
};

// Fetches the description into "tinstall.cfg" of the temporary folder, and
// its first 20480 bytes, as they arrived, into `document`. On failure: message
// 2005 with the URL (unless silent), errorCode 881, E_FAIL.
HRESULT DownloadInstallerDescription(DownloadSession& session, std::string& document);

// "<temporary folder>tinstall.cfg".
std::string InstallerDescriptionFile();

// Reads the downloaded description `document` (the bytes that the download
// received, never the file, which any program of the user may rewrite) into
// the session and the process-wide values. A syntax error shows the
// description (unless silent), sets errorCode 880 and returns E_FAIL.
HRESULT ParseInstallerDescription(DownloadSession& session, const std::string& document);

// The silent download on the calling thread: description, then (unless the
// description says to skip a download-only run) the packages. False on failure
// with errorCode set.
bool DownloadSilently(DownloadSession& session);

// The download dialog's worker: the same steps, plus the promotional picture;
// ends with host->finished(success). The dialog starts it on its own thread.
void DownloadThread(DownloadSession& session);

// After the download, whatever its result: with pings on, the country looked
// up when the Policy value is missing, and the Policy values Method and
// PostStatusUrl written. InstallStatus is left to the ping that follows.
// `interactive`: WinINet may ask the user during the country lookup.
void SaveUpdatePolicyValues(const std::string& method, bool interactive);

// Asks the description's country service (a maker's host only) for the
// country; "YY" when that fails. True when a country was found.
// `interactive`: WinINet may ask the user (certificates, proxy credentials);
// otherwise such a question fails the lookup.
bool GetCountry(bool interactive);
