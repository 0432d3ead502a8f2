// The install ping for real: registry effects under Wine and requests to the
// fixture update server. Started by tests/e2e/test_install_ping.py, which
// passes the ping addresses in TDS_TEST_PING_HTTPS (a trusted HTTPS address
// with a four-digit port, the paths below answered with 200 to POST) and
// TDS_TEST_PING_HTTP, and the request record's path in TDS_TEST_RECORD.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include "config/install_config_data.h"
#include "config/install_config_data_win.h"
#include "foundation/logger.h"
#include "installer/flow/exit_ping_win.h"
#include "installer/flow/wrapper_state.h"
#include "metrics/install_ping_win.h"
#include "metrics/ping_state.h"
#include "platform/sys_info.h"
#include "product/product_settings.h"
#include "support/read_file.h"

using testsupport::readFile;

namespace {

const char kPolicyKey[] = "SOFTWARE\\TekoSoft\\Teko Update\\Policy";
const char kMetricsKey[] = "Software\\TreMetrics";
const char kTekoSoftKey[] = "SOFTWARE\\TekoSoft";
// The metrics values are read and written in the 32-bit registry view, whatever the width of the
// test. The policy values and InstallStatus go through view 0, the process's own. A helper called
// with the wrong view would look at a different key on 64-bit Windows.
const REGSAM kView32 = KEY_WOW64_32KEY;

// A missing variable reads as empty text, which is what SetUp checks to skip the tests.
std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Reads the whole log again on each call; tests compare only the part behind logStart_.
std::string logText() { return readFile(Logger::instance().path()); }

// The recorded requests (JSON lines) whose target is `target`.
std::vector<std::string> requestsTo(const std::string& target) {
    std::vector<std::string> found;
    std::istringstream lines(readFile(env("TDS_TEST_RECORD")));
    std::string line;
    while (std::getline(lines, line)) {
        // The lines are searched as text, not parsed, so the blank after the colon matters. The
        // closing quote makes the match exact: "/ping/ok" does not find requests to
        // "/ping/ok,suite7".
        if (line.find("\"target\": \"" + target + "\"") != std::string::npos) {
            found.push_back(line);
        }
    }
    return found;
}

// Creates the key if it is missing. An ASSERT in a helper like this one returns from the helper
// only: the test is marked as failed but goes on.
void setString(const char* path, REGSAM view, const char* name, const std::string& text) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0,
                                             KEY_ALL_ACCESS | view, nullptr, &key, nullptr));
    // The stored size includes the final zero, so "reinstall" takes 10 bytes. The visitor id test
    // relies on this count.
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
}

void setDword(const char* path, REGSAM view, const char* name, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0,
                                             KEY_ALL_ACCESS | view, nullptr, &key, nullptr));
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

// The value's text ("<dword n>" for numbers), or "<none>".
std::string valueOf(const char* path, REGSAM view, const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | view, &key) != ERROR_SUCCESS) {
        return "<none>";
    }
    char data[512] = {};
    // One byte less than the buffer, so that a text stored without its final zero still ends
    // inside it.
    DWORD size = sizeof data - 1;
    DWORD type = 0;
    const LONG result =
        RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) {
        return "<none>";
    }
    if (type == REG_DWORD) {
        // The wrapping keeps a number apart from a text with the same digits: the number 2 reads
        // "<dword 2>", the text reads "2".
        return "<dword " + std::to_string(*reinterpret_cast<DWORD*>(data)) + ">";
    }
    return data;
}

// A missing key or value is no error, since the result wanted is only that the values are absent.
void deleteValues(const char* path, REGSAM view, std::initializer_list<const char*> names) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS | view, &key) != ERROR_SUCCESS) {
        return;
    }
    for (const char* name : names) {
        RegDeleteValueA(key, name);
    }
    RegCloseKey(key);
}

std::string policy(const char* name) { return valueOf(kPolicyKey, 0, name); }
std::string metrics(const char* name) { return valueOf(kMetricsKey, kView32, name); }
std::string installStatus() { return valueOf(kTekoSoftKey, 0, "InstallStatus"); }

// Both numbers can be read in the visitor id made from them, 1a2b3c45-5a1b2c30: the hex digits
// 1a2b3c4 and then 55a1b2c3, with a dash after the eighth digit and a 0 filling the last place.
DWORD fixedTick() { return 0x1a2b3c4; }
long long fixedTime() { return 0x55a1b2c3; }

// Each test starts with no visitor id, method, counters or install status, with a new
// configuration and with logStart_ at the end of the log. TearDown takes back only the clock;
// registry values a test leaves stay until the next SetUp deletes them.
class InstallPing : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skipping here also skips the test's body, so nothing is sent and no registry value is
        // touched. TearDown still runs.
        if (env("TDS_TEST_PING_HTTPS").empty()) {
            GTEST_SKIP() << "runs with the fixture update server (tests/e2e/test_install_ping.py)";
        }
        // The ping state belongs to the process: without the reset, the visitor id and the
        // first-ping mark of one test would reach the next.
        ResetPingStateForTesting();
        SetVisitorIdClockForTesting(nullptr, nullptr);
        config_ = makeConfig();
        deleteValues(kPolicyKey, 0, {"VisitorId", "Method"});
        deleteValues(kMetricsKey, kView32,
                     {"MachineCount", "InstallAttempts", "NewTreVersion", "UpdateCount",
                      "TreVersion", "OfferedSPCnt"});
        deleteValues(kTekoSoftKey, 0, {"InstallStatus"});
        // Comes last, so that what the preparation logs does not count as the test's own. Tests
        // that prepare more, such as by loading settings, move it again.
        logStart_ = logText().size();
    }
    void TearDown() override { SetVisitorIdClockForTesting(nullptr, nullptr); }

    // Points the ping at `path` of the trusted fixture address.
    void pingTo(const std::string& path) {
        ASSERT_TRUE(SetPostStatusUrl(env("TDS_TEST_PING_HTTPS") + path));
    }
    std::string addedLog() const { return logText().substr(logStart_); }

    // The defaults: WEB_ANALYTICS on.
    std::unique_ptr<InstallConfigData> makeConfig() {
        return std::unique_ptr<InstallConfigData>(
            new InstallConfigData(host_, SysInfo::getTempDir() + "\\tds-ping-test.settings.cfg"));
    }

    size_t logStart_ = 0;
    // Declared before config_, which is built on it: members are destroyed in reverse order, so
    // the host goes last.
    WinInstallConfigHost host_;
    std::unique_ptr<InstallConfigData> config_;
};

TEST_F(InstallPing, SwitchedOffByWebAnalyticsChangesNothing) {
    pingTo("/ping/ok");
    setString(kTekoSoftKey, 0, "InstallStatus", "reinstall");
    setDword(kMetricsKey, kView32, "OfferedSPCnt", 2);
    ASSERT_EQ(0,
              config_->LoadConfigSettings({"install_ping_win_test.exe", "WEB_ANALYTICS=Disable"}));
    // Loading the settings may log too; moving the start here is what makes the check for a single
    // record possible.
    logStart_ = logText().size();
    PingInputs inputs;
    const size_t before = requestsTo("/ping/ok").size();

    // The result 1 does not prove that anything was sent: it is also returned when pings are off,
    // refused or not wanted. That is why the tests count the recorded requests before and after.
    EXPECT_EQ(1, SendHeadRequest(*config_, inputs));
    const std::string log = addedLog();
    EXPECT_NE(std::string::npos, log.find("INFO: Pings disabled.\r\n")) << log;
    // Records are counted by their opening bracket, so the one found above has to be the only one.
    EXPECT_EQ(1u, std::count(log.begin(), log.end(), '[')) << "one record only: " << log;
    // A ping that runs consumes InstallStatus and OfferedSPCnt. Finding both unchanged shows that
    // the switch is checked before the registry is touched.
    EXPECT_EQ("reinstall", installStatus());
    EXPECT_EQ("<dword 2>", metrics("OfferedSPCnt"));
    EXPECT_EQ("<none>", policy("VisitorId"));
    EXPECT_EQ(before, requestsTo("/ping/ok").size());
}

TEST_F(InstallPing, AddressesOutsideTheMakersHostsSendNothingAndTouchNothing) {
    // SetPostStatusUrl accepts both addresses, the empty one included; the refusal comes only when
    // the ping is about to be sent. Since the status word and the counters are untouched, the
    // address must be checked before them.
    for (const char* url : {"https://metrics.example.com/b/ss", ""}) {
        logStart_ = logText().size();
        ASSERT_TRUE(SetPostStatusUrl(url));
        setString(kTekoSoftKey, 0, "InstallStatus", "t");
        EXPECT_EQ(1, SendHeadRequest(*config_, PingInputs()));
        EXPECT_NE(std::string::npos,
                  addedLog().find(std::string("ERROR: No pings: unallowed url: ") + url + "\r\n"))
            << addedLog();
        EXPECT_EQ("t", installStatus());
        EXPECT_EQ("<none>", policy("VisitorId"));
        EXPECT_EQ("<none>", metrics("MachineCount"));
        EXPECT_FALSE(pingState().firstPingDone);
    }
}

TEST_F(InstallPing, ReachesTheServerAsAPostWithTheXmlBodyAndTheReportSuiteAfterTheComma) {
    // The text after the comma has two uses: it becomes the reportsuiteid element and it also
    // stays part of the address requested.
    pingTo("/ping/ok,suite7");
    SetPingMethod("tau");
    SetVisitorIdClockForTesting(fixedTick, fixedTime);
    // Reaches the server as evar40 and is deleted once sent, so the second ping below reports -1.
    setDword(kMetricsKey, kView32, "OfferedSPCnt", 2);
    PingInputs inputs;
    inputs.country = "DE";
    inputs.oldRuntimeVersion = "1.8.0_31";
    inputs.detailA = 900;
    inputs.detailB = 7;

    EXPECT_EQ(1, SendHeadRequest(*config_, inputs));
    const std::vector<std::string> sent = requestsTo("/ping/ok,suite7");
    // An exact count works because no other test uses this target; where tests share a target they
    // compare with a count taken before.
    ASSERT_EQ(1u, sent.size())
        << "the request goes to the whole address, comma and suffix included";
    const std::string& request = sent.back();
    EXPECT_NE(std::string::npos, request.find("\"method\": \"POST\"")) << request;
    EXPECT_NE(std::string::npos, request.find("[\"User-Agent\", \"tupdate\"]")) << request;
    // The elements are compared as one unbroken text, so a changed order fails as well as a
    // changed value. evar24 and evar25 carry detailA and detailB, and evar4 depends on the
    // installer's width.
    const std::string body =
        "<sc_xml_ver>1.0</sc_xml_ver><reportsuiteid>suite7</reportsuiteid>"
        "<visitorid>1a2b3c45-5a1b2c30</visitorid><prop21>1a2b3c45-5a1b2c30</prop21>"
        "<prop20>" +
        std::string(product::kMetricsAccessNonProduction) +
        "</prop20><pagename>ic</pagename>"
        "<evar42>XX</evar42><evar24>900</evar24><evar25>7</evar25><evar2>1.8.0_40-b26</evar2>"
        "<evar15>1.8.0_40-b26</evar15><evar40>2</evar40><evar26>-99</evar26><evar27>2.8.40.26</"
        "evar27>"
        "<evar28>XX</evar28><evar4>" +
        std::string(SysInfo::use32BitView() ? "i586" : "amd64") + "</evar4>";
    // The record is JSON, so the quotes inside the body appear there with a backslash, and the
    // pattern has to contain both.
    EXPECT_NE(std::string::npos,
              request.find("\"body\": \"<?xml version=\\\"1.0\\\" encoding=\\\"UTF-8\\\"?> "
                           "<request> " +
                           body))
        << request;
    // The pattern ends at the opening tag of evar29, whose content is left unchecked; the next one
    // likewise checks only the first letter of evar50.
    EXPECT_NE(std::string::npos,
              request.find("<evar7>tau</evar7><evar8>DE</evar8><events>event6,event7</events>"
                           "<evar17>1</evar17><evar18>false</evar18><evar19>0</evar19><evar29>"))
        << request;
    EXPECT_NE(std::string::npos,
              request.find("<evar31>32bit</evar31><evar33>1.8.0_31</evar33><evar50>B"))
        << request;
    EXPECT_NE(std::string::npos, request.find("<products>;tre|0~32bit</products></request>\""))
        << request;
    EXPECT_EQ(std::string::npos, request.find("list1"));

    // The registry after a successful run: counted, id kept, sponsor count taken.
    EXPECT_EQ("1a2b3c45-5a1b2c30", policy("VisitorId"));
    EXPECT_EQ("<dword 1>", metrics("MachineCount"));
    EXPECT_EQ("<none>", metrics("OfferedSPCnt"));

    const std::string log = addedLog();
    EXPECT_NE(std::string::npos, log.find("INFO: Pings enabled\r\n")) << log;
    // The log shows prop20 as a row of X letters while the request carries the real value. The
    // check after this one makes sure that the value appears nowhere in the added log.
    EXPECT_NE(
        std::string::npos,
        log.find(
            "INFO: Ping Values: $sc_xml_ver#1.0$reportsuiteid#suite7$visitorid#1a2b3c45-5a1b2c30"
            "$prop21#1a2b3c45-5a1b2c30$prop20#XXXXXXXXXXXXX$pagename#ic$evar42#XX$evar24#900"))
        << log;
    EXPECT_EQ(std::string::npos, log.find(product::kMetricsAccessNonProduction));

    // A later ping of the process keeps its visitor id and sends the newest other runtime it found
    // first.
    SetVisitorIdClockForTesting(nullptr, nullptr);
    inputs.oldRuntimeVersion = "NA";
    EXPECT_EQ(1, SendHeadRequest(*config_, inputs));
    const std::string second = requestsTo("/ping/ok,suite7").back();
    // The fixed clock has been taken away by now, so an id made anew would differ from this one.
    EXPECT_NE(std::string::npos, second.find("<visitorid>1a2b3c45-5a1b2c30</visitorid>")) << second;
    // "NA" as the old version is not sent as it stands: the version the ping found itself, kept in
    // the ping state, takes its place.
    EXPECT_NE(std::string::npos, second.find("<evar33>" + pingState().latestKey + "</evar33>"))
        << second;
    EXPECT_NE(std::string::npos, second.find("<evar40>-1</evar40>")) << second;
}

TEST_F(InstallPing, PlainHttpAddressIsAllowedButTheRequestIsRefused) {
    ASSERT_TRUE(SetPostStatusUrl(env("TDS_TEST_PING_HTTP") + "/ping/ok"));
    // This is the case that returns 0: the address passes the host check, unlike those refused
    // with 1, and the request itself fails.
    EXPECT_EQ(0, SendHeadRequest(*config_, PingInputs()));
    const std::string log = addedLog();
    EXPECT_NE(std::string::npos, log.find("(SendHeadRequest)]")) << log;
    EXPECT_NE(std::string::npos, log.find("Http is disabled")) << log;
    // Plain HTTP sends a different prop20 value than HTTPS, and the log hides that one too.
    EXPECT_NE(std::string::npos, log.find("$prop20#XXXXXXXXXXXXXX$pagename")) << log;
    EXPECT_EQ(std::string::npos, log.find(product::kMetricsAccessNonHttps)) << log;
    EXPECT_EQ("<dword 1>", metrics("MachineCount"))
        << "the counters are updated before the request";
}

TEST_F(InstallPing, ResultCodesAndInstallStatusWords) {
    pingTo("/ping/codes");
    // 1638, and 1603 together with the status word "exists", are reported as -128 and count no
    // attempt. 1603 with another word keeps its code, gets the word appended after "32bit" and
    // counts as attempt 1.
    struct Case {
        int resultCode;
        const char* status;
        const char* products;
        const char* attempts;  // InstallAttempts afterwards
    } cases[] = {
        {1638, nullptr, ";tre|-128~32bit", "<none>"},
        {1603, "exists", ";tre|-128~32bit", "<none>"},
        {1603, "abc", ";tre|1603~32bitabc", "<dword 1>"},
    };
    for (const Case& c : cases) {
        // Deleted for each row, so that "<dword 1>" is that row's own attempt and not a sum over
        // the rows.
        deleteValues(kMetricsKey, kView32, {"InstallAttempts", "NewTreVersion"});
        setString(kPolicyKey, 0, "VisitorId", "0123456789abcdef-0123");
        setString(kPolicyKey, 0, "Method", "txpi");
        // A null status leaves InstallStatus missing: SetUp deleted it, and each ping consumes the
        // word it finds.
        if (c.status != nullptr) {
            setString(kTekoSoftKey, 0, "InstallStatus", c.status);
        }
        PingInputs inputs;
        inputs.resultCode = c.resultCode;
        EXPECT_EQ(1, SendHeadRequest(*config_, inputs));
        // Other tests send to this target too, so the last record is taken as the one just sent.
        const std::string request = requestsTo("/ping/codes").back();
        EXPECT_NE(std::string::npos,
                  request.find(std::string("<products>") + c.products + "</products>"))
            << c.resultCode << request;
        EXPECT_EQ(c.attempts, metrics("InstallAttempts")) << c.resultCode;
        EXPECT_EQ("<none>", installStatus()) << "consumed";
        EXPECT_EQ("<none>", policy("VisitorId")) << "a failed run forgets the visitor id";
        EXPECT_EQ("<none>", policy("Method"));
    }
}

// Unlike pings that are switched off, this run does consume the status word. It stops before the
// counters, so MachineCount and UpdateCount stay absent.
TEST_F(InstallPing, ReinstallSendsNothingAndLeavesTheCounters) {
    pingTo("/ping/codes");
    setString(kTekoSoftKey, 0, "InstallStatus", "reinstall");
    const size_t before = requestsTo("/ping/codes").size();
    EXPECT_EQ(1, SendHeadRequest(*config_, PingInputs()));
    EXPECT_EQ(before, requestsTo("/ping/codes").size());
    EXPECT_NE(std::string::npos, addedLog().find("INFO: No pings: reinstall\r\n"));
    EXPECT_EQ("<none>", installStatus());
    EXPECT_EQ("<none>", metrics("MachineCount"));
    EXPECT_EQ("<none>", metrics("UpdateCount"));
}

// A decline updates the counters as a sent ping would, but makes no request. SetUp removed any
// stored visitor id, so the one found in memory at the end was made during this run, although the
// registry no longer has it.
TEST_F(InstallPing, DeclineCountsForgetsTheVisitorAndSendsNothing) {
    pingTo("/ping/codes");
    setString(kTekoSoftKey, 0, "InstallStatus", "decline");
    setString(kPolicyKey, 0, "Method", "txpi");
    const size_t before = requestsTo("/ping/codes").size();
    EXPECT_EQ(1, SendHeadRequest(*config_, PingInputs()));
    EXPECT_EQ(before, requestsTo("/ping/codes").size());
    EXPECT_NE(std::string::npos, addedLog().find("INFO: No pings: decline\r\n"));
    EXPECT_EQ("<dword 1>", metrics("MachineCount"));
    EXPECT_EQ("1.8.0_40-b26", metrics("TreVersion"));
    EXPECT_EQ("<none>", policy("VisitorId"));
    EXPECT_EQ("<none>", policy("Method"));
    EXPECT_STRNE("", pingState().visitorId) << "kept in memory for the process";
}

TEST_F(InstallPing, StoredVersionsThatAreNoVersionsStillLetEveryPingGo) {
    pingTo("/ping/codes");
    // Both counters come with a version text that cannot be read. The failed ping then starts its
    // attempts over and sends 1, not 4, while the successful one sends 2, one more than the stored
    // MachineCount.
    setDword(kMetricsKey, kView32, "MachineCount", 1);
    setString(kMetricsKey, kView32, "TreVersion", "garbage");
    setDword(kMetricsKey, kView32, "InstallAttempts", 3);
    setString(kMetricsKey, kView32, "NewTreVersion", "1.8.0_40-bx");
    PingInputs failed;
    failed.resultCode = 1603;
    const size_t before = requestsTo("/ping/codes").size();

    EXPECT_EQ(1, SendHeadRequest(*config_, failed));
    EXPECT_EQ(1, SendHeadRequest(*config_, PingInputs()));
    const std::vector<std::string> sent = requestsTo("/ping/codes");
    // Has to be an ASSERT: the checks below index the two new records, the failed ping first
    // because it was sent first.
    ASSERT_EQ(before + 2, sent.size()) << addedLog();
    EXPECT_NE(std::string::npos,
              sent[before].find("<evar17>1</evar17><evar18>YY</evar18><evar19>0</evar19>"))
        << sent[before];
    EXPECT_NE(std::string::npos,
              sent[before + 1].find("<evar17>2</evar17><evar18>true</evar18><evar19>0</evar19>"))
        << sent[before + 1];
    EXPECT_EQ("1.8.0_40-b26", metrics("TreVersion"));
    EXPECT_EQ("<dword 0>", metrics("UpdateCount"));
    EXPECT_NE(std::string::npos, addedLog().find("WARNING: GetUpdatedTreMetrics() - TreVersion"))
        << addedLog();
}

TEST_F(InstallPing, StoredVisitorIdIsKeptOnlyWhenLongEnough) {
    SetVisitorIdClockForTesting(fixedTick, fixedTime);
    setString(kPolicyKey, 0, "VisitorId", "0123456789abcd");  // 15 bytes with its zero
    EnsureVisitorId();
    EXPECT_STREQ("1a2b3c45-5a1b2c30", pingState().visitorId);
    EXPECT_EQ("1a2b3c45-5a1b2c30", policy("VisitorId"));

    // EnsureVisitorId goes back to the registry on each call, so this stored id replaces the one
    // still in memory. With its zero it is one byte longer than the id refused above, which is
    // just enough.
    setString(kPolicyKey, 0, "VisitorId", "0123456789abcde");  // 16 bytes
    EnsureVisitorId();
    EXPECT_STREQ("0123456789abcde", pingState().visitorId);

    // A value that fills the whole buffer without its zero is cut, never read past.
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPolicyKey, 0, KEY_ALL_ACCESS, &key));
    const std::string unterminated(32, 'v');
    // Written as binary so that exactly these 32 bytes are stored, with no final zero. The id kept
    // has 31 letters, which leaves the last place of the buffer for the zero.
    RegSetValueExA(key, "VisitorId", 0, REG_BINARY,
                   reinterpret_cast<const BYTE*>(unterminated.data()), 32);
    RegCloseKey(key);
    EnsureVisitorId();
    EXPECT_EQ(std::string(31, 'v'), pingState().visitorId);
}

TEST_F(InstallPing, RemovalTextGoesToList1UnlessEmpty) {
    pingTo("/ping/removal");
    PingInputs inputs;
    // An empty text is still logged, as a line with nothing after the colon, but adds no list1
    // element to the request.
    inputs.removalPingText = "";
    EXPECT_EQ(1, SendHeadRequest(*config_, inputs));
    EXPECT_NE(std::string::npos, addedLog().find("INFO: Teko Removal Tool ping: \r\n"))
        << addedLog();
    EXPECT_EQ(std::string::npos, requestsTo("/ping/removal").back().find("list1"));

    inputs.removalPingText = "untre~0~1.8.0_31:32;uninstaller~ua100~XX";
    EXPECT_EQ(1, SendHeadRequest(*config_, inputs));
    EXPECT_NE(
        std::string::npos,
        requestsTo("/ping/removal")
            .back()
            .find("</products><list1>untre~0~1.8.0_31:32;uninstaller~ua100~XX</list1></request>"));
}

// SendPingAtExit returns true only where a request went out. It needs both a loaded configuration
// and pings switched on, and the first two calls each lack one of them.
TEST_F(InstallPing, ExitHookSendsOnlyWhenPingsAreOnAndNeverThrows) {
    pingTo("/ping/hook");
    WrapperState state;
    state.outcome.resultCode = -4;
    SetPingsEnabled(true);
    EXPECT_FALSE(SendPingAtExit(state, nullptr, 900, 0)) << "no options loaded yet";
    SetPingsEnabled(false);
    state.before.oldAutoUpdateVersion = "2.8.31.13";
    const size_t before = requestsTo("/ping/hook").size();

    EXPECT_FALSE(SendPingAtExit(state, config_.get(), 900, 0));
    EXPECT_EQ(before, requestsTo("/ping/hook").size());
    // SendHeadRequest logs either "Pings enabled" or "Pings disabled", so the missing word shows
    // that the hook returned before calling it.
    EXPECT_EQ(std::string::npos, addedLog().find("Pings")) << "nothing of the ping runs";

    SetPingsEnabled(true);
    SetPingCountry("CH");
    EXPECT_TRUE(SendPingAtExit(state, config_.get(), 901, 3));
    ASSERT_EQ(before + 1, requestsTo("/ping/hook").size());
    const std::string request = requestsTo("/ping/hook").back();
    // The last two arguments of the hook arrive as evar24 and evar25. The old auto-update version
    // of the state fills evar28, which otherwise reads XX, and the result code -4 goes into the
    // products text.
    EXPECT_NE(std::string::npos, request.find("<evar24>901</evar24><evar25>3</evar25>")) << request;
    EXPECT_NE(std::string::npos, request.find("<evar28>2.8.31.13</evar28>")) << request;
    EXPECT_NE(std::string::npos, request.find("<evar8>CH</evar8>")) << request;
    EXPECT_NE(std::string::npos, request.find("<products>;tre|-4~32bit</products>")) << request;

    // A stored counter version that is no version counts as missing: the ping still goes.
    setString(kMetricsKey, kView32, "NewTreVersion", "not a version");
    // One attempt is stored, but its version cannot be read, so the ping below again sends 1 and
    // not 2.
    setDword(kMetricsKey, kView32, "InstallAttempts", 1);
    logStart_ = logText().size();
    EXPECT_TRUE(SendPingAtExit(state, config_.get(), 0, 0));
    // A record ending in the hook's name would mean that an exception was caught there; the bad
    // version must not get that far.
    EXPECT_EQ(std::string::npos, addedLog().find("(SendPingAtExit)]")) << addedLog();
    ASSERT_EQ(before + 2, requestsTo("/ping/hook").size());
    EXPECT_NE(std::string::npos, requestsTo("/ping/hook").back().find("<evar17>1</evar17>"))
        << requestsTo("/ping/hook").back();
}

TEST_F(InstallPing, DefaultBrowserFromTheUsersChoice) {
    const char* choice =
        "Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\http\\UserChoice";
    const struct {
        const char* progId;
        int id;
    } cases[] = {{"FirefoxURL", 2}, {"IE.HTTP", 1}, {"ChromeHTML", 3}};
    // Each round overwrites the same Progid value, so the answer has to follow the registry and
    // cannot be one remembered from the round before.
    for (const auto& c : cases) {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, choice, 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &key, nullptr));
        RegSetValueExA(key, "Progid", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.progId),
                       static_cast<DWORD>(strlen(c.progId) + 1));
        RegCloseKey(key);
        EXPECT_EQ(c.id, GetDefaultBrowserId()) << c.progId;
    }
    // Without this, ChromeHTML would remain as the user's choice and be found by whatever asks for
    // the default browser next.
    RegDeleteKeyA(HKEY_CURRENT_USER, choice);
}

// The browsers are looked for in the registry view of the installer's width.
TEST_F(InstallPing, BrowserPresenceFromStartMenuInternet) {
    const char* clients = "Software\\Clients\\StartMenuInternet";
    const REGSAM view = SysInfo::use32BitView() ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    // Makes sure that Firefox is absent, whatever the machine had; a key that was not there is no
    // error.
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, (std::string(clients) + "\\FIREFOX.EXE").c_str(), view,
                    0);
    setString((std::string(clients) + "\\IEXPLORE.EXE").c_str(), view, "", "ie");
    // The key name goes on after the browser's own name, and Chrome is expected to be found all
    // the same.
    setString((std::string(clients) + "\\Google Chrome.ABC").c_str(), view, "", "chrome");
    EXPECT_EQ("B10100", GetBrowserPresenceText());
}

}  // namespace
