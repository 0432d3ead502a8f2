#include "installer/download/download_session_win.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "config/install_config_data.h"
#include "config/install_config_keys.h"
#include "foundation/logit.h"
#include "foundation/log_exception.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "installer/common/install_paths_win.h"
#include "installer/common/messages_win.h"
#include "installer/common/test_hooks.h"
#include "installer/download/installer_description.h"
#include "installer/packages/package_integrity_win.h"
#include "installer/packages/package_paths_win.h"
#include "installer/sponsor/sponsor_options.h"
#include "installer/sponsor/sponsor_win.h"
#include "installer/wizard/progress_picture_win.h"
#include "metrics/install_metrics_win.h"
#include "metrics/ping_state.h"
#include "net/http_connection_win.h"
#include "platform/admin_only_win.h"
#include "platform/locales.h"
#include "product/product_settings.h"
#include "product/trusted_source.h"
#include "resources/resource_ids.h"

namespace {

const char kDescriptionFileName[] = "tinstall.cfg";
const DWORD kDescriptionPollMs = 100;
const DWORD kPackagePollMs = 1000;
const UINT kSyntaxErrorCaption = 2011;
const UINT kPictureDigestString = 4008;
const char kPromoPicture[] = "TekoPromoPicture";
// Far more than the picture needs; a larger file is not read into memory.
const size_t kPromoPictureMaxSize = 4 * 1024 * 1024;
// The picture only decorates the welcome page, and the packages wait for it.
const DWORD kPromoPictureTimeoutMs = 10000;
const DWORD kPromoPictureDeadlineMs = 30000;
// The country lookup only fills a report: a lookup server that accepts the
// connection and then says nothing holds the installation a few seconds at
// most (each bound applies to one wait: connecting, sending, each read).
const DWORD kCountryLookupConnectTimeoutMs = 5000;
const DWORD kCountryLookupSendTimeoutMs = 5000;
const DWORD kCountryLookupReceiveTimeoutMs = 5000;

std::string uiTag(const DownloadSession& session) {
    return Locale::fromLangId(session.uiLanguage).getTag();
}

class SessionDescriptionHost : public InstallerDescriptionHost {
  public:
    explicit SessionDescriptionHost(DownloadSession& session) : session_(session) {}
    std::string uiLocaleTag() const override { return uiTag(session_); }
    std::string method() const override { return session_.method; }
    bool hasNoOverride() const override {
        return session_.configuration != nullptr &&
               session_.configuration->Contains(kNoOverrideSwitch);
    }
    bool hasSponsorPreference() const override {
        return session_.configuration != nullptr &&
               session_.configuration->Contains(keyOf(StringKey::SponsorPref).name);
    }
    bool hasNewTreVersion() override {
        char version[InstallerDescription::kNewTreVersionSize] = {};
        DWORD size = sizeof version;
        return ReadPolicyValue(size, version, "NewTREVersion");
    }
    void writeNewTreVersion(const std::string& version) override {
        WritePolicyValue(version.c_str(), "NewTREVersion");
    }
    void descriptionReady() override {
        if (session_.host != nullptr) session_.host->descriptionReady();
    }

  private:
    DownloadSession& session_;
};

// Downloads `url` into `path`; on failure errorCode = job error + `base`
// (a cancel leaves errorCode alone).
bool DownloadFile(DownloadSession& session, const std::string& url, const std::string& path,
                  int base, net::Hosts hosts = net::Hosts::any) {
    // A new job would forget a cancel that came between two files.
    if (session.cancelled) return false;
    LOG_INFO("Downloading " << url << " to " << path);
    std::string userData;
    GetUserDataFolder(userData);
    session.job.start(url.c_str(), path.c_str(), userData,
                      session.silent || session.host == nullptr, hosts);
    if (WaitForDownload(session.job, session.host, kPackagePollMs)) return true;
    const int error = session.job.error();
    if (error != DownloadJob::kCancelled) session.errorCode = error + base;
    return false;
}

// The sponsor library, when the options name a sponsor web root that may be
// used; otherwise the sponsor offer is off for the rest of the run.
bool WantSponsorLibrary(DownloadSession& session, std::string& url) {
    if (session.sponsorsEnabled == 0) return false;
    std::string webRoot;
    session.sponsorsEnabled = GetSponsorWebRoot(webRoot, session.installerOptions) ? 1 : 0;
    if (session.sponsorsEnabled == 0) return false;
    url = webRoot + "/";
    return BuildSponsorLibraryPath(session.sponsorLibraryPath, kSponsorLibraryPathSize, url,
                                   DownloadFolder());
}

std::string AutoUpdateUrl(const DownloadSession& session) {
    return tstrings::format("%s/%s", session.baseUrl.c_str(), kAutoUpdatePackage);
}

std::string RuntimeUrl(const DownloadSession& session) {
    return tstrings::format("%s/%s.msi", session.baseUrl.c_str(), session.packageName.c_str());
}

bool DownloadPackages(DownloadSession& session) {
    if (!DownloadFile(session, RuntimeUrl(session), session.packagePath, kRuntimePackageErrorBase))
        return false;
    if (session.autoUpdatePath.size() > 1 &&
        !DownloadFile(session, AutoUpdateUrl(session), session.autoUpdatePath,
                      kAutoUpdatePackageErrorBase)) {
        return false;
    }
    return true;
}

bool FetchDescription(DownloadSession& session) {
    if (session.descriptionUrl.empty()) return true;
    std::string document;
    if (FAILED(DownloadInstallerDescription(session, document))) return false;
    if (session.cancelled) return false;
    return SUCCEEDED(ParseInstallerDescription(session, document));
}

// In the test build, a test plays the program that rewrites the description's
// file once the download has closed it (TDS_TEST_REWRITE_DESCRIPTION names the
// file that takes its place).
void RewriteDescriptionFileForTesting(const std::string& file) {
    if (const char* other = testhooks::rewrittenDescription()) {
        CopyFileA(other, file.c_str(), FALSE);
    }
}

// The description as a text file reads: line ends "\r\n" as "\n".
std::string asText(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' || i + 1 == bytes.size() || bytes[i + 1] != '\n') text += bytes[i];
    }
    return text;
}

// The body at `url` (any HTTPS host: the picture is checked by its digest),
// at most `limit` bytes; false when it is larger or cannot be read.
bool FetchIntoMemory(const std::string& url, size_t limit, std::string& bytes) {
    return guarded(TDS_CATCH_SITE, false, [&] {
        HttpConnection connection(url);
        connection.timeouts.connectMs = kPromoPictureTimeoutMs;
        connection.timeouts.sendMs = kPromoPictureTimeoutMs;
        connection.timeouts.receiveMs = kPromoPictureTimeoutMs;
        connection.deadlineMs = kPromoPictureDeadlineMs;
        const HttpConnection::Response response = connection.connect(true);
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            const size_t got = response.readContent(buffer.data(), buffer.size());
            if (got == 0) return true;
            if (bytes.size() + got > limit) return false;
            bytes.append(buffer.data(), got);
        }
    });
}

// Writes `bytes` as the file `path` below `userData`, which neither it nor a
// folder on its way may lead elsewhere.
bool WriteUserFile(const std::string& userData, const std::string& path, const std::string& bytes) {
    UniqueHandle file;
    std::string why;
    DWORD error = ERROR_SUCCESS;
    const HeldPath::Step step =
        openBelow(userData, path, GENERIC_WRITE, 0, CREATE_ALWAYS, file, why, error);
    if (step == HeldPath::Refused) LOG_ERROR("Refusing to write " << path << ": " << why);
    if (step != HeldPath::Entered) return false;
    DWORD written = 0;
    return WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr) &&
           written == bytes.size();
}

// The promotional picture of the welcome page; kept only with its expected
// digest. It is checked in memory and only then written into the user's
// folder, without following a link there: the file's presence says that the
// picture may be shown.
void DownloadPicture(const DownloadSession& session) {
    std::string userData;
    if (!GetUserDataFolder(userData)) return;
    const std::string url = tstrings::format("%s/%s_%s.jpg", session.baseUrl.c_str(), kPromoPicture,
                                             uiTag(session).c_str());
    const std::string file = tstrings::format("%s\\Dovra\\Teko\\tre%s\\%s.jpg", userData.c_str(),
                                              product::kRuntimeVersion, kPromoPicture);
    std::string bytes;
    Sha256 sha;
    std::string actual;
    if (FetchIntoMemory(url, kPromoPictureMaxSize, bytes) && sha.add(bytes.data(), bytes.size()) &&
        sha.finish(actual) &&
        checkSumMatches(file.c_str(), LoadResourceString(kPictureDigestString).c_str(), actual) &&
        WriteUserFile(userData, file, bytes)) {
        wizard::setAcceptedPromoPicture(std::move(bytes));
    } else {
        DeleteUserFile(file);
    }
}

}  // namespace

DescriptionValues& descriptionValues() {
    static DescriptionValues values;
    return values;
}

std::string InstallerDescriptionFile() { return GetUserTemporaryFolder() + kDescriptionFileName; }

HRESULT DownloadInstallerDescription(DownloadSession& session, std::string& document) {
    const std::string file = InstallerDescriptionFile();
    session.job.keepBodyStart(kInstallerDescriptionReadLimit);
    // Its address is the administrator's (registry or /installurl): any host,
    // over HTTPS as everything the installer fetches.
    session.job.start(session.descriptionUrl.c_str(), file.c_str(), GetUserTemporaryFolder(), true);
    const bool downloaded = WaitForDownload(session.job, session.host, kDescriptionPollMs);
    session.job.keepBodyStart(0);
    document = asText(session.job.bodyStart());
    if (downloaded) {
        RewriteDescriptionFileForTesting(file);
        return S_OK;
    }
    // A cancel the person confirmed is no failure: the dialog records it as such.
    if (session.cancelled || session.job.error() == DownloadJob::kCancelled) return E_FAIL;
    if (!session.silent) {
        const std::wstring url = tstrings::fromAnsi(session.descriptionUrl);
        ShowMessage(FormatResourceText(IDS_UNABLE_TO_DOWNLOAD, url.c_str()), IDS_ERROR_CAPTION,
                    MB_ICONERROR, session.host != nullptr ? session.host->owner() : nullptr);
    }
    session.errorCode = kDescriptionDownloadFailed;
    return E_FAIL;
}

HRESULT ParseInstallerDescription(DownloadSession& session, const std::string& document) {
    // At most the read limit, and always ended.
    std::vector<char> text(kInstallerDescriptionReadLimit + 1, '\0');
    document.copy(text.data(), kInstallerDescriptionReadLimit);
    InstallerDescription description;
    description.installerOptions = session.installerOptions;
    description.sponsorPreference = session.sponsorPreference;
    SessionDescriptionHost host(session);
    const bool ok = ParseInstallerDescriptionText(text.data(), host, description);
    session.skipDownload = description.skipDownload;
    if (ok) {
        session.baseUrl = description.baseUrl;
        session.installerOptions = description.installerOptions;
        session.sponsorPreference = description.sponsorPreference;
        descriptionValues().sponsorChecksum = description.sponsorChecksum;
        descriptionValues().countryLookupUrl = description.countryLookupUrl;
        if (description.pingsEnabled) SetPostStatusUrl(description.postStatusUrl);
    }
    SetPingsEnabled(ok && description.pingsEnabled);
    if (!pingState().pingsEnabled) WritePolicyValue(nullptr, "PostStatusUrl");
    if (ok) return S_OK;
    LOG_ERROR("The installer description " << InstallerDescriptionFile() << " cannot be used");
    if (!session.silent) {
        ShowMessage(DescriptionSyntaxErrorText(text.data()), kSyntaxErrorCaption, MB_ICONERROR,
                    session.host != nullptr ? session.host->owner() : nullptr);
    }
    session.errorCode = kDescriptionInvalid;
    return E_FAIL;
}

bool DownloadSilently(DownloadSession& session) {
    if (!FetchDescription(session)) return false;
    if (session.downloadOnly && session.skipDownload) return true;
    std::string sponsorUrl;
    if (WantSponsorLibrary(session, sponsorUrl) &&
        !DownloadFile(session, sponsorUrl, session.sponsorLibraryPath, kSponsorLibraryErrorBase,
                      net::Hosts::makers)) {
        return false;
    }
    return DownloadPackages(session);
}

void DownloadThread(DownloadSession& session) {
    session.startTime = GetTickCount();
    bool success = FetchDescription(session);
    if (success && !session.cancelled) {
        DownloadPicture(session);
        std::string sponsorUrl;
        if (WantSponsorLibrary(session, sponsorUrl) &&
            !DownloadFile(session, sponsorUrl, session.sponsorLibraryPath, kSponsorLibraryErrorBase,
                          net::Hosts::makers)) {
            // The installation goes on without the sponsor offer.
            session.job.clearError();
        }
        success = DownloadPackages(session) && !session.cancelled;
    }
    if (!session.cancelled && session.host != nullptr) {
        if (!success) session.failed = true;
        session.host->finished(success);
    } else if (!success) {
        session.failed = true;
    }
}

bool GetCountry(bool interactive) {
    SetPingCountry("YY");
    const std::string& url = descriptionValues().countryLookupUrl;
    if (url.empty() || !IsTrustedSource(url)) return false;
    char stored[3] = {};
    DWORD size = sizeof stored;
    if (ReadPolicyValue(size, stored, "Country")) {
        SetPingCountry(stored);
        return true;
    }
    return guarded(TDS_CATCH_SITE, false, [&] {
        HttpConnection connection(url);
        connection.method = HTTP_HEAD;
        connection.userAgent = "tucheck";
        connection.hosts = net::Hosts::makers;
        connection.interactive = interactive;
        connection.timeouts.connectMs = kCountryLookupConnectTimeoutMs;
        connection.timeouts.sendMs = kCountryLookupSendTimeoutMs;
        connection.timeouts.receiveMs = kCountryLookupReceiveTimeoutMs;
        const HttpConnection::Response response = connection.connect(false);
        const std::string value = getCustomHeader(response, "COUNTRY", "");
        if (value.size() != 2) throw std::runtime_error("Invalid country value : '" + value + "'");
        SetPingCountry(value);
        WritePolicyValue(value.c_str(), "Country");
        LOG_INFO("Save Country Code " << value << " after GetCountry()");
        return true;
    });
}

void SaveUpdatePolicyValues(const std::string& method, bool interactive) {
    // InstallStatus was cleared when the run started; what it holds now is this
    // run's own word (the welcome page's "decline"), which the ping must read.
    if (!pingState().pingsEnabled) return;
    char country[3] = {};
    DWORD size = sizeof country;
    if (ReadPolicyValue(size, country, "Country")) {
        SetPingCountry(country);
    } else {
        GetCountry(interactive);
    }
    WritePolicyValue(method.c_str(), "Method");
    WritePolicyValue(pingState().postStatusUrl, "PostStatusUrl");
}
