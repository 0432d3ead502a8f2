/*
 * Assembles one installation report as XML and posts it to the address held in the shared ping
 * state. The config overload gathers values from the caller, the registry and that state into a
 * ping::Body, then hands the finished text to the body overload, which does the network work and
 * the logging. The first ping that passes the flag and address checks fills in the visitor id and
 * latest key, and later pings of the process reuse them. Building a ping also has side effects: it
 * passes null for the install status, updates the counters and may drop the stored visitor id, so
 * calling it twice is not the same as calling it once.
 */
#include "metrics/install_ping_win.h"

#include <cstring>
#include <ctime>

#include "config/install_config_data.h"
#include "foundation/logit.h"
#include "foundation/log_exception.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "metrics/install_metrics_win.h"
#include "metrics/ping_state.h"
#include "metrics/ping_values.h"
#include "net/http_connection_win.h"
#include "platform/browsers_win.h"
#include "platform/reg_key_win.h"
#include "platform/sys_info.h"
#include "product/product_settings.h"
#include "product/trusted_source.h"

namespace {

const DWORD kInstallStatusSize = 512;
// An id made by FormatVisitorId has at least 16 digits and a dash, 17 characters, so it passes
// this limit when a later run reads it back.
const DWORD kVisitorIdMinimumSize = 16;
const DWORD kCommandValueSize = 2056;
// The ping is a report the installation does not wait for: a metrics server
// that accepts the connection and then says nothing holds it a few seconds at
// most (each bound applies to one wait: connecting, sending, each read).
const DWORD kPingConnectTimeoutMs = 5000;
const DWORD kPingSendTimeoutMs = 5000;
const DWORD kPingReceiveTimeoutMs = 5000;
const char kUserChoiceKey[] =
    "Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\http\\UserChoice";

long long systemSeconds() { return static_cast<long long>(_time64(nullptr)); }
// A wrapper is needed because GetTickCount uses the WINAPI calling convention, which on 32-bit x86
// differs from that of TickCountFunction.
DWORD systemTickCount() { return GetTickCount(); }

// EnsureVisitorId reads the time through these two pointers, so a test can make the generated id
// predictable. They are never null: the setter puts the system functions back instead.
TickCountFunction gTickCount = systemTickCount;
SecondsSince1970Function gSecondsSince1970 = systemSeconds;

bool contains(const char* text, const char* part) {
    return text != nullptr && strstr(text, part) != nullptr;
}

// A string value read into a buffer that is terminated whatever the registry holds.
bool readText(HKEY key, const char* name, std::string& text, DWORD size) {
    // The registry does not promise a terminating zero. The buffer is zero-filled and one byte
    // longer than the size offered to the query, so c_str() below ends in time even when the data
    // fills all `size` bytes. A longer value makes the query fail, and `text` then keeps its old
    // content.
    std::string buffer(size + 1, '\0');
    DWORD read = size;
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&buffer[0]), &read) !=
        ERROR_SUCCESS) {
        return false;
    }
    text = buffer.c_str();
    return true;
}

// The classes-root steps; `missingDdeMeansFirefox` holds on Vista and later.
int DefaultBrowserFromClassesRoot(bool missingDdeMeansFirefox) {
    {
        RegKey command;
        std::string value;
        if (RegKey::open(RegKey::classesRoot(), "http\\shell\\open\\command", RegKey::OpenForRead,
                         command) == ERROR_SUCCESS &&
            readText(command.handle(), nullptr, value, kCommandValueSize) &&
            value.find("chrome.exe") != std::string::npos) {
            return 3;
        }
    }
    RegKey application;
    const LONG opened =
        RegKey::open(RegKey::classesRoot(), "http\\shell\\open\\ddeexec\\Application",
                     RegKey::OpenForRead, application);
    // This test has to come before the general failure test below, which would turn the missing
    // key into 0. Other errors, such as denied access, still give 0.
    if (opened == ERROR_FILE_NOT_FOUND && missingDdeMeansFirefox) {
        return 2;
    }
    std::string value;
    if (opened != ERROR_SUCCESS ||
        !readText(application.handle(), nullptr, value, kCommandValueSize)) {
        return 0;
    }
    return ping::BrowserIdFromDdeApplication(value);
}

}  // namespace

// Each pointer is replaced or restored on its own. Only ids generated afterwards are affected,
// since an id loaded from the registry does not use the clock.
void SetVisitorIdClockForTesting(TickCountFunction tickCount,
                                 SecondsSince1970Function secondsSince1970) {
    gTickCount = tickCount != nullptr ? tickCount : systemTickCount;
    gSecondsSince1970 = secondsSince1970 != nullptr ? secondsSince1970 : systemSeconds;
}

// Fills state.visitorId in either case. A stored id is kept if it is long enough; otherwise a new
// one is built from the clock and written back, so that following runs report the same id.
void EnsureVisitorId() {
    PingState& state = pingState();
    // One byte beyond what is read keeps a value stored without its zero terminated.
    char stored[sizeof state.visitorId + 1] = {};
    DWORD size = sizeof state.visitorId;
    if (ReadPolicyValue(size, stored, "VisitorId") && size >= kVisitorIdMinimumSize) {
        // The whole field is copied and its last byte then overwritten, so at most 31 characters
        // survive: a stored id of 32 characters loses its last one.
        memcpy(state.visitorId, stored, sizeof state.visitorId);
        state.visitorId[sizeof state.visitorId - 1] = '\0';
        return;
    }
    // The 64-bit time is split into two 32-bit halves, for example 4294967298 (0x100000002) into
    // low 2 and high 1. The high half stays 0 until the year 2106.
    const unsigned long long seconds = static_cast<unsigned long long>(gSecondsSince1970());
    const std::string id =
        ping::FormatVisitorId(gTickCount(), static_cast<unsigned long>(seconds & 0xffffffffu),
                              static_cast<unsigned long>(seconds >> 32));
    // With the 32-bit unsigned long of Windows an id has at most 24 digits and a dash, 25
    // characters, so nothing is cut here.
    strncpy(state.visitorId, id.c_str(), sizeof state.visitorId - 1);
    state.visitorId[sizeof state.visitorId - 1] = '\0';
    WritePolicyValue(state.visitorId, "VisitorId");
}

// The user's own choice decides when its key exists. Only a missing key leads on to the classes
// root; a key that cannot be opened or read gives 0 rather than a guess from machine-wide data.
int GetDefaultBrowserId() {
    if (SysInfo::osLevel() < 2) {
        return DefaultBrowserFromClassesRoot(false);
    }
    // HKEY_CURRENT_USER of the user this thread acts for, owned by `user`.
    HKEY userKey = nullptr;
    if (RegOpenCurrentUser(KEY_READ, &userKey) != ERROR_SUCCESS) {
        return 0;
    }
    const RegKey user(userKey, true, 0);
    RegKey choice;
    const LONG opened = RegKey::open(user, kUserChoiceKey, RegKey::OpenForRead, choice);
    if (opened == ERROR_SUCCESS) {
        std::string progId;
        if (!readText(choice.handle(), "Progid", progId, 256)) {
            return 0;
        }
        return ping::BrowserIdFromProgId(progId);
    }
    if (opened != ERROR_FILE_NOT_FOUND) {
        return 0;
    }
    return DefaultBrowserFromClassesRoot(true);
}

// With Internet Explorer and Chrome installed but not Firefox the result is "B10100".
std::string GetBrowserPresenceText() {
    const bool view32 = SysInfo::use32BitView();
    return ping::BrowserPresenceText(browsers::isInstalled(browsers::kInternetExplorer, view32),
                                     browsers::isInstalled(browsers::kFirefox, view32),
                                     browsers::isInstalled(browsers::kChrome, view32));
}

int SendHeadRequest(const InstallConfigData& config, const PingInputs& inputs) {
    if (!config.GetFlag(BoolKey::WebAnalytics)) {
        logit("Pings disabled.");
        return 1;
    }
    logit("Pings enabled");
    PingState& state = pingState();
    const std::string url = state.postStatusUrl;
    // Refusing the address here, before the registry is touched, leaves the stored visitor id, the
    // install status and the counters as they were.
    if (url.empty() || !IsTrustedSource(url)) {
        LOG_ERROR("No pings: unallowed url: " << url);
        return 1;
    }
    // Done once per process. The id stays in memory, so a later ping of this process carries the
    // same one even after the stored value has been removed below.
    if (!state.firstPingDone) {
        EnsureVisitorId();
        if (!GetLatestTreKey(state.latestKey)) {
            state.latestKey = "XX";
        }
        state.firstPingDone = true;
    }

    const bool view32 = SysInfo::use32BitView();
    // The results of add() are ignored, so a full body does not stop the ping. Order therefore
    // acts as priority: elements added late, such as products and list1, are the first to be cut
    // or left out.
    ping::Body body;
    body.add("sc_xml_ver", "1.0");
    body.add("reportsuiteid", ping::ReportSuiteId(url));
    body.add("visitorid", state.visitorId);
    body.add("prop21", state.visitorId);
    body.add("prop20", ping::AccessText(url));
    body.add("pagename", "ic");
    body.add("evar42", inputs.deployStatus != nullptr ? inputs.deployStatus : "XX");
    body.add("evar24", tstrings::format("%i", inputs.detailA));
    body.add("evar25", tstrings::format("%i", inputs.detailB));
    body.add("evar2", product::kFullVersion);
    body.add("evar15", product::kFullVersion);
    body.add("evar40", tstrings::format("%i", TakeOfferedSponsorCount()));
    body.add("evar26", tstrings::format("%i", inputs.autoUpdateResult));
    body.add("evar27", product::kAutoUpdateVersion);
    body.add("evar28", inputs.oldAutoUpdateVersion != nullptr ? inputs.oldAutoUpdateVersion : "");
    body.add("evar4", view32 ? "i586" : "amd64");
    body.add("evar5", SysInfo::archName());
    body.add("evar6", SysInfo::osId());
    body.add("evar7", state.method);
    body.add("evar8", inputs.country != nullptr ? inputs.country : "");
    body.add("events", "event6,event7");

    // The status words are meant for this ping only, whatever happens next.
    char status[kInstallStatusSize] = {};
    if (!ReadTekoSoftValue("InstallStatus", status, sizeof status)) {
        status[0] = '\0';
    }
    SetInstallStatus(nullptr);
    const std::string installStatus = status;
    // Returning here skips the counter update, so a reinstall is not counted. A decline returns
    // only further down, after the counters have been updated.
    if (installStatus == "reinstall") {
        LOG_INFO("No pings: reinstall");
        return 1;
    }
    // The adjusted code, not the caller's, drives everything below. For example 1603 with the
    // status "exists" becomes -128, which is still nonzero and so also drops the stored visitor
    // id.
    const int resultCode = ping::AdjustResultCode(inputs.resultCode, installStatus);
    const bool declined = installStatus == "decline";
    if (resultCode != 0 || declined) {
        // The next run makes a new visitor id; this ping still carries the old one.
        WritePolicyValue(nullptr, "VisitorId");
        WritePolicyValue(nullptr, "Method");
    }

    char machineCounted[8];
    char updateCount[12];
    char installAttempts[12];
    GetUpdatedTreMetrics(resultCode, machineCounted, updateCount, installAttempts);
    body.add("evar17", installAttempts);
    body.add("evar18", machineCounted);
    body.add("evar19", updateCount);
    body.add("evar29", tstrings::format("%d", GetDefaultBrowserId()));
    body.add("evar30", tstrings::format("%d", inputs.sponsorStatus));
    const std::string architecture =
        inputs.architectureText != nullptr ? inputs.architectureText : (view32 ? "32bit" : "64bit");
    body.add("evar31", architecture);
    // The architecture text may name both widths, in which case evar33 and evar34 are both sent.
    if (contains(architecture.c_str(), "32bit")) {
        const char* old = inputs.oldRuntimeVersion;
        // A text shorter than two characters or "NA" counts as no version, and the key found at
        // the first ping takes its place.
        const bool useOld = old != nullptr && strlen(old) >= 2 && strcmp(old, "NA") != 0;
        body.add("evar33", useOld ? std::string(old) : state.latestKey);
    }
    if (contains(architecture.c_str(), "64bit")) {
        const char* other = inputs.otherArchRuntimeVersion;
        body.add("evar34", other != nullptr && other[0] != '\0' ? other : "XX");
    }
    body.add("evar50", GetBrowserPresenceText());
    if (declined) {
        LOG_INFO("No pings: decline");
        return 1;
    }
    body.add("products", ping::ProductList(resultCode, architecture, installStatus));
    if (inputs.removalPingText != nullptr) {
        const std::string removal = inputs.removalPingText;
        LOG_INFO("Teko Removal Tool ping: " << removal);
        if (!removal.empty()) {
            body.add("list1", removal);
        }
    }
    // The temporary string from finish() lives until the call returns, so the pointer stays valid
    // throughout the send.
    return SendHeadRequest(body.finish().c_str(), !config.IsSilent());
}

int SendHeadRequest(const char* body, bool interactive) {
    int result = 0;
    // An exception from connecting or reading ends the block early and leaves `result` at 0, so a
    // failed ping does not fail the installation.
    guarded(TDS_CATCH_SITE, [&] {
        HttpConnection connection(pingState().postStatusUrl);
        connection.method = HTTP_POST;
        connection.userAgent = "tupdate";
        connection.hosts = net::Hosts::makers;
        connection.body.assign(body, body + strlen(body));
        connection.interactive = interactive;
        connection.timeouts.connectMs = kPingConnectTimeoutMs;
        connection.timeouts.sendMs = kPingSendTimeoutMs;
        connection.timeouts.receiveMs = kPingReceiveTimeoutMs;
        const HttpConnection::Response response = connection.connect(true);
        // The answer's text is not used, but it has to be read completely before the ping counts
        // as sent.
        readAsString(response);
        result = 1;
    });
    // Placed after the guarded block so that the values are logged for failed sends too.
    LogHeadRequestBuffer(body);
    return result;
}
