// HttpConnection and NetUtils against the fixture update server. Started by
// tests/e2e/test_network.py, which runs the server with the rules these tests
// expect and passes its addresses in TDS_TEST_HTTPS, TDS_TEST_HTTP and the
// request record's path in TDS_TEST_RECORD.
#include <gtest/gtest.h>

#include <cstdlib>

#include "foundation/logger.h"
#include "net/http_connection_win.h"
#include "net/internet_session_win.h"
#include "net/net_utils_win.h"
#include "support/read_file.h"

using testsupport::readFile;

namespace {

// An unset variable must not reach std::string as a null pointer, which would be undefined
// behaviour. Here it counts as not set at all, and SetUp tests for that.
std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The path is appended as it is, so it has to bring its own leading slash; https("") asks for the
// bare address.
std::string https(const std::string& path) { return env("TDS_TEST_HTTPS") + path; }
std::string http(const std::string& path) { return env("TDS_TEST_HTTP") + path; }

// The request record as JSON lines; tests look for the fields they care about.
std::string recordedRequests() { return readFile(env("TDS_TEST_RECORD")); }

// Reads the log from disk again on every call. The tests note its size before an action and look
// only at what follows that offset, so entries of earlier tests cannot satisfy or spoil a check.
std::string logText() { return readFile(Logger::instance().path()); }

// Only `Error` and types derived from it are caught. Any other exception leaves the function and
// fails the test, so the template argument is itself part of what a test asserts. The response is
// dropped unread, as only the outcome of connect matters here.
template <class Error>
std::string errorOf(const HttpConnection& connection, bool checkStatus = true) {
    try {
        connection.connect(checkStatus);
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

// A skip raised in SetUp also keeps the test's body from running, so without the server no test of
// this fixture sends a request.
class Network : public ::testing::Test {
  protected:
    void SetUp() override {
        // One variable stands for the whole set: the tests take the other addresses and the
        // record's path as given once this one is there.
        if (env("TDS_TEST_HTTPS").empty()) {
            GTEST_SKIP() << "runs with the fixture update server (tests/e2e/test_network.py)";
        }
    }
};

}  // namespace

// The plain address is refused first and accepted afterwards on the same object, which shows that
// allowHttp is looked at when connecting and not when the object is built.
TEST_F(Network, SchemesOutsideHttpsAreRefusedUnlessHttpIsAllowed) {
    EXPECT_NE(std::string::npos,
              errorOf<HttpConnection::exception>(HttpConnection("ftp://x.example/f"))
                  .find("(): Invalid scheme"));
    HttpConnection plain(http("/files/small.txt"));
    EXPECT_NE(std::string::npos,
              errorOf<HttpConnection::exception>(plain).find("(): Http is disabled"));
    plain.allowHttp = true;
    EXPECT_EQ("small file\n", readAsString(plain.connect(true)));
}

TEST_F(Network, ObjectNameIsThePathAndQueryOverTls) {
    HttpConnection root(https(""));
    // The status does not matter here, only what the server was asked, hence connect(false). An
    // address without a path must arrive as "/".
    root.connect(false);
    HttpConnection query(https("/a?b=1"));
    query.connect(false);
    const std::string record = recordedRequests();
    // This is a text search, not a JSON parse: it depends on the order of the fields and on the
    // spacing the server writes.
    EXPECT_NE(std::string::npos,
              record.find("\"scheme\": \"https\", \"method\": \"GET\", \"target\": \"/\""))
        << record;
    EXPECT_NE(std::string::npos, record.find("\"target\": \"/a?b=1\"")) << record;
}

// The same missing file is fetched in both modes: connect(true) turns the status into an
// http_error, connect(false) returns a response from which 404 can be read.
TEST_F(Network, StatusChecks) {
    const std::string notFound =
        errorOf<HttpConnection::http_error>(HttpConnection(https("/missing.xml")));
    EXPECT_NE(std::string::npos, notFound.find("(): Http error, status: 404")) << notFound;
    EXPECT_EQ(404, HttpConnection(https("/missing.xml"))
                       .connect(false)
                       .getIntHeaderValue(HTTP_QUERY_STATUS_CODE));

    // A plain http_error would not be caught by this instantiation of errorOf and would fail the
    // test, so the more specific type is what is asserted.
    EXPECT_NE("no error", errorOf<HttpConnection::export_compliance_error>(
                              HttpConnection(https("/status/export-denied"))));
    const std::string forbidden =
        errorOf<HttpConnection::http_error>(HttpConnection(https("/status/forbidden")));
    EXPECT_NE(std::string::npos, forbidden.find("Http error, status: 403")) << forbidden;
    // errorOf returns only the text. The exception object itself is needed here, for its status
    // and for its dynamic type.
    try {
        HttpConnection(https("/status/forbidden")).connect(true);
    } catch (const HttpConnection::http_error& e) {
        EXPECT_EQ(403, e.status());
        EXPECT_EQ(nullptr, dynamic_cast<const HttpConnection::export_compliance_error*>(&e))
            << "plain Forbidden";
    }
}

// The limit is inclusive: 1024 * 1024 = 1048576 bytes are accepted and 1048577 are refused, with
// or without an announced length.
TEST_F(Network, BodiesUpToOneMebibyteWhetherTheLengthIsAnnouncedOrNot) {
    for (const char* path : {"/big/exact", "/big/exact-unannounced"}) {
        std::vector<char> body;
        HttpConnection(https(path)).connect(true).saveToBuffer(body);
        EXPECT_EQ(1048576u, body.size()) << path;
    }
    // Connecting stands outside the try block because it must succeed even for an oversize body;
    // the refusal is the work of saveToBuffer.
    const HttpConnection::Response announced = HttpConnection(https("/big/over")).connect(true);
    std::vector<char> body;
    try {
        announced.saveToBuffer(body);
        ADD_FAILURE() << "announced oversize body accepted";
    } catch (const HttpConnection::content_is_too_big& e) {
        EXPECT_EQ(1048577, e.size());
        EXPECT_NE(std::string::npos,
                  std::string(e.what()).find(
                      "Content size exceeds maximum size (1 MB), size is 1048577 bytes"));
    }
    // Has to be checked before the next download, which is given the same vector.
    EXPECT_TRUE(body.empty()) << "refused before reading";
    try {
        HttpConnection(https("/big/over-unannounced")).connect(true).saveToBuffer(body);
        ADD_FAILURE() << "unannounced oversize body accepted";
    } catch (const HttpConnection::content_is_too_big& e) {
        // Without an announced length there is no total to report, so the exception carries -1 and
        // the text says so.
        EXPECT_EQ(-1, e.size());
        EXPECT_NE(std::string::npos, std::string(e.what()).find("size is unknown"));
    }
}

// A missing length is an entry in the log, not a failure: the body must still arrive complete.
TEST_F(Network, MissingContentLengthIsLoggedAndReadWhole) {
    const size_t before = logText().size();
    EXPECT_EQ("no length here\n", readAsString(HttpConnection(https("/nolength")).connect(true)));
    const std::string added = logText().substr(before);
    EXPECT_NE(std::string::npos, added.find("ERROR: Cannot get header value (")) << added;
}

TEST_F(Network, HeadersStatusTextAndPostBody) {
    const HttpConnection::Response response = HttpConnection(https("/country")).connect(true);
    EXPECT_EQ("DE", getCustomHeader(response, "COUNTRY", "XX"));
    // The fallback differs from the value the server sends, so the two lookups cannot be mistaken
    // for each other.
    EXPECT_EQ("XX", getCustomHeader(response, "NO-SUCH-HEADER", "XX"));
    EXPECT_EQ("OK", getStatusText(response, "none"));

    HttpConnection post(https("/ping"));
    post.method = HTTP_POST;
    post.userAgent = "tupdate";
    const std::string xml = "<?xml version=\"1.0\"?><request/>";
    // Copies the characters without a terminating null. The search below includes the closing
    // quote of the recorded body, so an extra byte at the end would make it fail.
    post.body.assign(xml.begin(), xml.end());
    post.connect(true);
    const std::string record = recordedRequests();
    EXPECT_NE(std::string::npos, record.find("\"method\": \"POST\", \"target\": \"/ping\""))
        << record;
    EXPECT_NE(std::string::npos, record.find("[\"User-Agent\", \"tupdate\"]")) << record;
    // The record holds the body as a JSON string, in which a quote is written as \". That
    // backslash and quote are escaped once more for the C++ literal.
    EXPECT_NE(std::string::npos, record.find("\"body\": \"<?xml version=\\\"1.0\\\"?><request/>\""))
        << record;
}

// The number is expected twice, in the text and in code(), so that callers can decide by the code
// without parsing the message.
TEST_F(Network, NoAnswerIsANetworkErrorWithTheWininetText) {
    try {
        HttpConnection(env("TDS_TEST_CLOSED") + "/x").connect(true);
        ADD_FAILURE() << "connected to a closed port";
    } catch (const HttpConnection::network_error& e) {
        EXPECT_NE(std::string::npos,
                  std::string(e.what()).find("HttpSendRequest failed: system error 12029 ("))
            << e.what();
        EXPECT_EQ(12029u, e.code());
    }
}

// Each row pairs the result with a piece of the logged reason; a null reason means that no warning
// may be logged. kNoAnswer also covers addresses refused for their scheme, as the last two rows
// show, and there only the log tells the cases apart.
TEST_F(Network, ResourceReachability) {
    const struct {
        std::string url;
        int result;
        const char* reason;
    } cases[] = {
        {https("/files/small.txt"), NetUtils::kReachable, nullptr},
        {https("/missing.xml"), NetUtils::kNotFound, "NotFound"},
        {https("/status/bad-request"), NetUtils::kNotFound, "NotFound"},
        {https("/status/proxy-auth"), NetUtils::kProxyAuthRequired, "ProxyAuthRequired"},
        {https("/status/server-error"), NetUtils::kHttpError, "HttpError (500)"},
        {env("TDS_TEST_CLOSED") + "/x", NetUtils::kNoAnswer,
         "HttpSendRequest failed: system error 12029"},
        {"ftp://update.teko.example/x", NetUtils::kNoAnswer, "Invalid scheme"},
        {http("/files/small.txt"), NetUtils::kNoAnswer, "Http is disabled"},
    };
    for (const auto& c : cases) {
        // Taken anew for each row, so a warning from the row before is not counted for this one.
        const size_t before = logText().size();
        EXPECT_EQ(c.result, NetUtils::isResourceReachable(c.url)) << c.url;
        const std::string added = logText().substr(before);
        if (c.reason == nullptr) {
            EXPECT_EQ(std::string::npos, added.find("Resource is unreachable")) << c.url;
        } else {
            EXPECT_NE(std::string::npos,
                      added.find(std::string("WARNING: Resource is unreachable: ")))
                << c.url << added;
            EXPECT_NE(std::string::npos, added.find(c.reason)) << c.url << added;
        }
    }
}

namespace {
// Reports "not connected" but with the flag for a configured connection, which isConnected must
// accept as online.
BOOL offlineConfigured(LPDWORD flags, DWORD) {
    *flags = INTERNET_CONNECTION_CONFIGURED;
    return FALSE;
}
// Neither connected nor configured: the one answer of the two that leads isConnected on to its
// request.
BOOL offline(LPDWORD flags, DWORD) {
    *flags = 0;
    return FALSE;
}
}  // namespace

TEST_F(Network, OnlineCheck) {
    // Wine always answers "connected"; the request branch is reached through the seam.
    EXPECT_TRUE(NetUtils::isConnected());

    NetUtils::setConnectedStateForTesting(offlineConfigured);
    // Nothing answers at this address, so the expected true can only come from the configured
    // flag.
    NetUtils::setReferenceUrlForTesting(env("TDS_TEST_CLOSED"));
    EXPECT_TRUE(NetUtils::isConnected()) << "a configured connection needs no request";

    NetUtils::setConnectedStateForTesting(offline);
    // An answer that demands proxy authentication still counts as online, while a server error
    // does not. The plain HTTP row names a file that exists, so its false comes from the scheme
    // and not from the server.
    const struct {
        std::string reference;
        bool connected;
    } cases[] = {
        {https("/files/small.txt"), true},       {https("/status/proxy-auth"), true},
        {https("/status/server-error"), false},  {http("/files/small.txt"), false},  // HTTPS only
        {"https://no-such-host.invalid", false},
    };
    for (const auto& c : cases) {
        NetUtils::setReferenceUrlForTesting(c.reference);
        const size_t before = logText().size();
        EXPECT_EQ(c.connected, NetUtils::isConnected()) << c.reference;
        // The top-level name .invalid is reserved and does not resolve, so this row has no server
        // behind it and must leave the reason in the log.
        if (c.reference.find(".invalid") != std::string::npos) {
            EXPECT_NE(std::string::npos, logText().substr(before).find("INFO: not connected: "))
                << c.reference;
        }
    }
    // Both overrides outlive the test within the process; left in place, they would decide the
    // online check of whatever runs next.
    NetUtils::setConnectedStateForTesting(nullptr);
    NetUtils::setReferenceUrlForTesting("");
}

// The address that answered is checked as the one asked for: a redirect may
// lead to another of the maker's hosts, never to plain HTTP or, where the
// request asks for them, to a host that is not the maker's.
TEST_F(Network, TheAddressThatAnswersAfterARedirectPassesTheSameCheck) {
    HttpConnection within(https("/redirect/within"));
    within.hosts = net::Hosts::makers;
    EXPECT_EQ("small file\n", readAsString(within.connect(true)));

    // Both refusals surface as a network_error with a general text. The log carries the detail,
    // and it names the address asked for, not the one the redirect led to.
    for (const char* path : {"/redirect/elsewhere", "/redirect/plain"}) {
        SCOPED_TRACE(path);
        HttpConnection redirected(https(path));
        redirected.hosts = net::Hosts::makers;
        const size_t before = logText().size();
        const std::string error = errorOf<HttpConnection::network_error>(redirected);
        EXPECT_NE(std::string::npos, error.find("HttpSendRequest failed")) << error;
        const std::string added = logText().substr(before);
        EXPECT_NE(std::string::npos, added.find("Refusing the answer to " + https(path))) << added;
    }
    // Any HTTPS host where the request does not ask for the maker's.
    EXPECT_EQ("small file\n",
              readAsString(HttpConnection(https("/redirect/elsewhere")).connect(true)));
}

namespace {

// The chain the fixture server presents for `url`, as WinINet received it.
PCCERT_CHAIN_CONTEXT presentedChain(const std::string& url, std::string& host) {
    // checkFetchAddress splits the address into host, port and object. When it refuses, the
    // function returns null and leaves `host` as it was.
    net::FetchAddress address;
    if (net::checkFetchAddress(url, net::Hosts::any, false, address) != net::AddressRefusal::none) {
        return nullptr;
    }
    host = address.host;
    // A direct session, so that no proxy stands between the test and the server whose certificate
    // is wanted.
    HINTERNET session = InternetOpenA("test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    HINTERNET connection = InternetConnectA(session, host.c_str(), address.port, nullptr, nullptr,
                                            INTERNET_SERVICE_HTTP, 0, 0);
    HINTERNET request = HttpOpenRequestA(connection, "GET", address.object.c_str(), nullptr,
                                         nullptr, nullptr, net::fetchRequestFlags(true), 0);
    // The chain can be queried only after the request is sent, as it arrives with the TLS
    // handshake. The caller owns the result and frees it with CertFreeCertificateChain; null means
    // that a step failed.
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    DWORD size = sizeof chain;
    if (!HttpSendRequestA(request, nullptr, 0, nullptr, 0) ||
        !InternetQueryOptionA(request, INTERNET_OPTION_SERVER_CERT_CHAIN_CONTEXT, &chain, &size)) {
        chain = nullptr;
    }
    // Closed in reverse order of opening, children before the session. The chain is a context of
    // its own and stays valid.
    for (HINTERNET handle : {request, connection, session}) InternetCloseHandle(handle);
    return chain;
}

}  // namespace

// A server's chain counts only when the machine's own roots end it and it
// names the host asked for.
TEST_F(Network, AServerChainIsTrustedOnlyByTheMachinesRootsAndForItsHost) {
    std::string host;
    PCCERT_CHAIN_CONTEXT chain = presentedChain(https("/files/small.txt"), host);
    ASSERT_NE(nullptr, chain);
    EXPECT_EQ(0, net::machineTrustsServerChain(chain, host));
    // The same chain was accepted a line earlier, so the host name alone causes this refusal.
    EXPECT_EQ(CERT_E_CN_NO_MATCH, net::machineTrustsServerChain(chain, "other.example"));
    CertFreeCertificateChain(chain);

    // A certificate of its own making: no root of the machine's stores ends its chain.
    const std::wstring subject = L"CN=" + std::wstring(host.begin(), host.end());
    // The subject names the right host, which leaves the missing root as the reason for the
    // refusal expected below.
    BYTE encoded[512];
    DWORD encodedSize = sizeof encoded;
    ASSERT_TRUE(CertStrToNameW(X509_ASN_ENCODING, subject.c_str(), CERT_X500_NAME_STR, nullptr,
                               encoded, &encodedSize, nullptr));
    CERT_NAME_BLOB name = {encodedSize, encoded};
    PCCERT_CONTEXT self =
        CertCreateSelfSignCertificate(0, &name, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, self);
    CERT_CHAIN_PARA para = {};
    para.cbSize = sizeof para;
    PCCERT_CHAIN_CONTEXT own = nullptr;
    // Building a chain succeeds for an untrusted certificate too, as trust problems are noted in
    // the chain's status. The verdict is therefore left to machineTrustsServerChain.
    ASSERT_TRUE(CertGetCertificateChain(nullptr, self, nullptr, nullptr, &para, 0, nullptr, &own));
    EXPECT_EQ(CERT_E_UNTRUSTEDROOT, net::machineTrustsServerChain(own, host));
    EXPECT_EQ(CERT_E_CHAINING, net::machineTrustsServerChain(nullptr, host));
    CertFreeCertificateChain(own);
    CertFreeCertificateContext(self);
}

// A server that trickles keeps no exchange going past its deadline.
TEST_F(Network, AnAnswerThatTricklesEndsAtTheDeadline) {
    HttpConnection trickle(https("/trickle"));
    // The limit of 1.5 seconds covers the body as well: the expected text names InternetReadFile,
    // so connect had already returned when time ran out.
    trickle.deadlineMs = 1500;
    try {
        readAsString(trickle.connect(true));
        ADD_FAILURE() << "the trickle was read to its end";
    } catch (const HttpConnection::network_error& e) {
        EXPECT_EQ(static_cast<unsigned long>(ERROR_INTERNET_TIMEOUT), e.code());
        EXPECT_NE(std::string::npos, std::string(e.what()).find("InternetReadFile failed"))
            << e.what();
    }
}
