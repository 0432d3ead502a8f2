/*
 * Gathers what the choice of removable runtimes needs from the registry, the network and the file
 * system. findOutOfDateVersions joins the parts: it downloads and parses the latest-version
 * document, detects the installed runtimes and passes both to selectOutOfDate. The remaining
 * functions answer single questions about the machine. The test address is process-wide state,
 * read at each download that names no address of its own.
 */
#include "scrub/inventory_win.h"

#include "foundation/win.h"
#include "net/http_connection_win.h"
#include "foundation/file_path.h"
#include "platform/reg_key_win.h"
#include "platform/sys_info.h"
#include "platform/teko_environment.h"
#include "product/product_settings.h"

namespace tscrub {

namespace {

const char kRuntimeKey[] = "Software\\TekoSoft\\Teko Runtime Environment\\";
const char kRuleSetFile[] = "\\Dovra\\Teko\\Deployment\\DeploymentRuleSet.tkz";
const char kUserAgent[] = "TekoScrub";
// The offer waits for the document while the user waits for the completion
// page: a server that accepts the connection and then says nothing holds each
// wait (connecting, sending, each read) this long at most.
const DWORD kDocumentTimeoutMs = 10000;

// Returned by reference so that the setter can assign to it; as a local static it is built on
// first use.
std::string& latestVersionsUrlOverride() {
    static std::string url;
    return url;
}

}  // namespace

std::vector<RuntimeEntry> installedRuntimes() {
    std::vector<RuntimeEntry> list;
    const int flags = TekoEnvironment::DetectTre | TekoEnvironment::Detect32BitView |
                      TekoEnvironment::Detect64BitView;
    for (const InstalledRuntime& runtime : TekoEnvironment::detect(flags)) {
        list.push_back(RuntimeEntry{TekoVersion(runtime.version.toString()), runtime.arch, 1});
    }
    return list;
}

RuntimeEntry currentRuntime() {
    // The view follows the bitness of this process, not of Windows: a 32-bit installer on 64-bit
    // Windows gives 32.
    return RuntimeEntry{TekoVersion(product::kFullVersion),
                        SysInfo::isNative64BitProcess() ? 64 : 32, 1};
}

void fetchLatestVersions(FamilyMap& families, const std::string& url) {
    HttpConnection connection(url);
    connection.userAgent = kUserAgent;
    connection.timeouts.connectMs = kDocumentTimeoutMs;
    connection.timeouts.sendMs = kDocumentTimeoutMs;
    connection.timeouts.receiveMs = kDocumentTimeoutMs;
    const HttpConnection::Response response = connection.connect(true);
    const std::string document = readAsString(response);  // c_str() adds the NUL
    // Assigned only once download and parsing have succeeded, so an exception leaves the caller's
    // map as it was.
    families = parseLatestVersions(document.c_str());
}

void fetchLatestVersions(FamilyMap& families) {
    const std::string& url = latestVersionsUrlOverride();
    fetchLatestVersions(families, url.empty() ? std::string(product::kLatestVersionsUrl) : url);
}

void findOutOfDateVersions(std::vector<RuntimeEntry>& outOfDate, const std::string& ownVersion) {
    FamilyMap families;
    // Comes first, so a failed download throws before any detection runs and outOfDate keeps its
    // contents.
    fetchLatestVersions(families);
    outOfDate = selectOutOfDate(installedRuntimes(), families, ownVersion, currentRuntime());
}

std::string deploymentRuleSetPath() { return joinPath(SysInfo::getWindowsDir(), kRuleSetFile); }

bool isDeploymentRuleSetPresent() {
    // Asks for the attributes only, without opening the file; a failed query counts as not
    // present.
    return GetFileAttributesA(deploymentRuleSetPath().c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool isRuntimeRegistered(const std::string& version, int bits) {
    try {
        // Names the view explicitly, so the answer does not depend on the installer's own bitness.
        // Any value other than 64 means the 32-bit view.
        const RegKey& root = bits == 64 ? RegKey::localMachine64() : RegKey::localMachine32();
        return RegKey::exists(root, kRuntimeKey + version);
    } catch (...) {
        return false;
    }
}

void setLatestVersionsUrlForTesting(const std::string& url) { latestVersionsUrlOverride() = url; }

}  // namespace tscrub
