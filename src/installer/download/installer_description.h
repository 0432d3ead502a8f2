// The installer description: the small XML document on the update server that
// names the packages' server folder, adds Windows Installer options, switches
// the install pings on and names the country lookup and the sponsor library's
// checksum. This is the reading of it, free of Windows: the caller supplies the
// document's text and the run's facts, and applies what comes back.
#pragma once

#include <cstddef>
#include <string>

// What the description may change, with the sizes (terminating zero included)
// of the buffers that hold the values in the run.
struct InstallerDescription {
    static const size_t kBaseUrlSize = 2048;
    static const size_t kInstallerOptionsSize = 2048;
    static const size_t kPostStatusUrlSize = 256;
    static const size_t kSponsorChecksumSize = 1024;
    static const size_t kCountryLookupUrlSize = 256;
    // NewTREVersion is read back with this many bytes; a longer offer is not stored.
    static const size_t kNewTreVersionSize = 128;

    std::string baseUrl;           // msi-url: the packages' server folder
    std::string installerOptions;  // in: the options so far; out: merged with online-options
    std::string postStatusUrl;
    std::string sponsorChecksum;
    std::string countryLookupUrl;
    std::string sponsorPreference;  // in: the options' SPONSORPREF; out: or the description's
    bool pingsEnabled = false;      // the last applied variant switched the pings on
    bool skipDownload = false;      // ignore-nbi: a silent download-only run downloads nothing
};

// The run's facts that decide which variants apply and how options merge, and
// the registry value that the first offered version goes to.
class InstallerDescriptionHost {
  public:
    virtual ~InstallerDescriptionHost() = default;
    virtual std::string uiLocaleTag() const = 0;    // "en", "de", "pt_BR", "zh", ...
    virtual std::string method() const = 0;         // installation method token
    virtual bool hasNoOverride() const = 0;         // "-no_override" among the options
    virtual bool hasSponsorPreference() const = 0;  // SPONSORPREF among the options
    // The Policy value NewTREVersion: whether it exists, and writing it.
    virtual bool hasNewTreVersion() = 0;
    virtual void writeNewTreVersion(const std::string& version) = 0;
    // A variant was applied: the welcome page may show.
    virtual void descriptionReady() = 0;
};

// "tau" or "tau-m" in any case: the run was started by the update scheduler.
bool IsUpdaterMethod(const std::string& method);

// The description file is read up to this many bytes; the rest is ignored.
const size_t kInstallerDescriptionReadLimit = 20480;

// Reads `document` (NUL-terminated) into `description`. Its online-options
// pass FilterOnlineOptions first (each dropped piece logged at WARNING). False for a syntax
// error: no teko-update root, no applied variant with an msi-url, or a value
// that does not fit its buffer (logged with its "Configuration parsing error"
// text). pingsEnabled is set either way.
bool ParseInstallerDescriptionText(const char* document, InstallerDescriptionHost& host,
                                   InstallerDescription& description);

// The message of the syntax-error box: the description's first 1024
// characters followed by "....".
std::string DescriptionSyntaxErrorText(const char* document);
