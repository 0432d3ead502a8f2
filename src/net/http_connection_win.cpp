/*
 * Carries out one WinINet exchange. connect() checks the address, opens session, connection and
 * request in that order, sends, and checks the server that answered before it hands the handles to
 * a Response. Headers and body are then read through that Response, which also carries the start
 * time, so that reading the body counts against the same deadline as connecting and sending.
 * Failed steps throw HttpConnection::exception or a type derived from it, while a header that
 * cannot be read is logged and comes back as false, -1 or a default.
 */
#include "net/http_connection_win.h"

#include <algorithm>
#include <utility>

#include "foundation/error_text.h"
#include "foundation/logger.h"
#include "foundation/tds_error.h"
#include "foundation/tstrings.h"
#include "net/internet_session_win.h"

namespace {

const int kHttpOk = 200;
const int kHttpForbidden = 403;
const DWORD kErrorDialogFlags = FLAGS_ERROR_UI_FILTER_FOR_ERRORS |
                                FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS |
                                FLAGS_ERROR_UI_FLAGS_GENERATE_DATA;
const size_t kUnknownLengthBuffer = 65536;
// Must not be less than kMinimumFreeSpace: a body of the stated length then leaves enough room for
// the read that reports its end, without another resize. A length of 5000 gives a buffer of 6024
// bytes, of which 1024 are still free after the body.
const size_t kKnownLengthSlack = 1024;
const size_t kMinimumFreeSpace = 1000;
const size_t kGrowth = 16384;
const char kExportDenied[] = "Export Denied";

// WinINet's own codes have their texts in the message table of wininet.dll, hence the module
// passed along. GetModuleHandleA adds no reference, so there is nothing to release.
std::string wininetErrorText(unsigned long code) {
    return systemErrorText(code, GetModuleHandleA("wininet.dll"));
}

const char* verb(HttpMethod method) {
    switch (method) {
        case HTTP_POST:
            return "POST";
        case HTTP_HEAD:
            return "HEAD";
        case HTTP_GET:
            break;
    }
    return "GET";
}

}  // namespace

HttpConnection::network_error::network_error(const std::string& message, unsigned long code)
    : exception(message + ": " + wininetErrorText(code)), code_(code) {}

HttpConnection::http_error::http_error(int status)
    : exception("Http error, status: " + std::to_string(status)), status_(status) {}

HttpConnection::content_is_too_big::content_is_too_big(long long size)
    : exception("Content size exceeds maximum size (" +
                std::to_string(kMaxContentSize / (1024 * 1024)) + " MB), size is " +
                (size < 0 ? std::string("unknown") : std::to_string(size) + " bytes")),
      size_(size) {}

HttpConnection::HttpConnection(const std::string& url) : url(url) {}

HttpConnection::Response HttpConnection::connect(bool checkStatus) const {
    // Taken before anything else, so that the deadline also counts the time spent connecting and
    // sending.
    const DWORD started = GetTickCount();
    net::FetchAddress address;
    switch (net::checkFetchAddress(url, hosts, allowHttp, address)) {
        case net::AddressRefusal::none:
            break;
        case net::AddressRefusal::notAnAddress:
            TDS_THROW(network_error("InternetCrackUrl failed", GetLastError()));
        case net::AddressRefusal::otherScheme:
            TDS_THROW(exception("Invalid scheme"));
        case net::AddressRefusal::plainHttp:
            TDS_THROW(exception("Http is disabled"));
        case net::AddressRefusal::notMakersHost:
            TDS_THROW(exception("Not one of the maker's hosts"));
    }
    const std::string& host = address.host;
    const std::string& user = address.userName;
    const std::string& password = address.password;
    const std::string& object = address.object;

    // Closed in the reverse order when a step of the request fails.
    ScopedInternetHandle internet(net::openInternetSession(userAgent));
    if (!internet) {
        TDS_THROW(network_error("InternetOpen failed", GetLastError()));
    }
    // Has to come before InternetConnectA, since a connection made earlier would not take over the
    // session's bounds.
    timeouts.applyTo(internet.get());
    ScopedInternetHandle connection(InternetConnectA(
        internet.get(), host.c_str(), address.port, user.empty() ? nullptr : user.c_str(),
        password.empty() ? nullptr : password.c_str(), INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection) {
        TDS_THROW(network_error("InternetConnect failed", GetLastError()));
    }
    const char* acceptTypes[] = {"*/*", nullptr};
    // INTERNET_FLAG_NO_UI keeps WinINet from showing dialogs of its own accord; the calls of
    // InternetErrorDlg below depend on `interactive`.
    const DWORD flags = net::fetchRequestFlags(address.secure) | INTERNET_FLAG_NO_UI;
    ScopedInternetHandle request(HttpOpenRequestA(connection.get(), verb(method), object.c_str(),
                                                  nullptr, nullptr, acceptTypes, flags, 0));
    if (!request) {
        TDS_THROW(network_error("HttpOpenRequest failed", GetLastError()));
    }
    timeouts.applyTo(request.get());

    // HttpSendRequestA takes a non-const pointer, hence the cast. The size goes along with it, so
    // the body may contain zero bytes.
    void* data = body.empty() ? nullptr : const_cast<char*>(body.data());
    if (!HttpSendRequestA(request.get(), nullptr, 0, data, static_cast<DWORD>(body.size()))) {
        // Kept at once, because later calls may overwrite the thread's last error, and both the
        // dialog and the exception need this one.
        const DWORD error = GetLastError();
        bool carryOn = false;
        // A certificate is the machine's to trust, never the user's to accept.
        if (interactive && !net::isServerCertificateError(error)) {
            const DWORD answer = InternetErrorDlg(GetDesktopWindow(), request.get(), error,
                                                  kErrorDialogFlags, nullptr);
            carryOn = answer == ERROR_INTERNET_FORCE_RETRY ||
                      (error == ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED && answer == 0);
        }
        if (!carryOn) {
            TDS_THROW(network_error("HttpSendRequest failed", error));
        }
    } else {
        DWORD status = 0;
        DWORD size = sizeof status;
        if (!HttpQueryInfoA(request.get(), HTTP_QUERY_FLAG_NUMBER | HTTP_QUERY_STATUS_CODE, &status,
                            &size, nullptr)) {
            TDS_THROW(network_error("cannot get response status code", GetLastError()));
        }
        if (interactive && (status == HTTP_STATUS_DENIED || status == HTTP_STATUS_PROXY_AUTH_REQ)) {
            InternetErrorDlg(GetDesktopWindow(), request.get(), ERROR_INTERNET_INCORRECT_PASSWORD,
                             kErrorDialogFlags, nullptr);
        }
    }
    DWORD refusedWith = ERROR_SUCCESS;
    // Runs before a Response exists, so the caller gets neither a header nor a byte of the body
    // from a server that fails the check. The handles are still local here and close as the
    // exception leaves.
    const std::string refusal =
        net::checkAnsweringServer(request.get(), hosts, allowHttp, refusedWith);
    if (!refusal.empty()) {
        LOG_ERROR("Refusing the answer to " << url << ": " << refusal);
        TDS_THROW(network_error("HttpSendRequest failed", refusedWith));
    }
    Response response(std::move(internet), std::move(connection), std::move(request), started,
                      deadlineMs);

    if (checkStatus) {
        // An unreadable status comes back as -1, which is not 200 and so throws http_error with
        // "status: -1".
        const int status = response.getIntHeaderValue(HTTP_QUERY_STATUS_CODE);
        if (status != kHttpOk) {
            // The reason phrase tells this 403 from an ordinary one. It only has to contain the
            // text; an unreadable phrase becomes "", where nothing is found, and the plain
            // http_error follows.
            if (status == kHttpForbidden &&
                getStatusText(response, "").find(kExportDenied) != std::string::npos) {
                TDS_THROW(export_compliance_error());
            }
            TDS_THROW(http_error(status));
        }
    }
    return response;
}

HttpConnection::Response::Response(ScopedInternetHandle internet, ScopedInternetHandle connection,
                                   ScopedInternetHandle request, DWORD started, DWORD deadlineMs)
    : internet_(std::move(internet)),
      connection_(std::move(connection)),
      request_(std::move(request)),
      started_(started),
      deadlineMs_(deadlineMs) {}

// The buffer serves both ways: with a name it carries the name in and the value out. The first
// query uses the size the caller gave; if that is too small, WinINet reports the size it needs and
// a second query follows. On success the buffer is cut to the bytes of the value, without a
// terminating zero for text. On failure it holds no usable value.
bool HttpConnection::Response::getHeaderValue(std::vector<char>& buffer, const char* name,
                                              DWORD infoLevel) const {
    const auto putName = [&buffer, name] {
        if (name != nullptr) {
            const size_t length = strlen(name) + 1;
            if (buffer.size() < length) {
                buffer.resize(length);
            }
            std::copy(name, name + length, buffer.begin());
        }
    };
    putName();
    DWORD size = static_cast<DWORD>(buffer.size());
    if (HttpQueryInfoA(request_.get(), infoLevel, buffer.data(), &size, nullptr)) {
        buffer.resize(size);
        return true;
    }
    DWORD error = GetLastError();
    if (error == ERROR_INSUFFICIENT_BUFFER) {
        buffer.resize(size);
        // The failed query may have written over the name, so it is put in again, and before the
        // size is taken, because putName can enlarge the buffer.
        putName();
        size = static_cast<DWORD>(buffer.size());
        if (HttpQueryInfoA(request_.get(), infoLevel, buffer.data(), &size, nullptr)) {
            buffer.resize(size);
            return true;
        }
        error = GetLastError();
    }
    LOG_ERROR("Cannot get header value (" << infoLevel
                                          << (name != nullptr ? std::string(", name=") + name : "")
                                          << "): " << wininetErrorText(error));
    return false;
}

int HttpConnection::Response::getIntHeaderValue(DWORD infoLevel) const {
    std::vector<char> buffer(4);
    if (!getHeaderValue(buffer, nullptr, infoLevel | HTTP_QUERY_FLAG_NUMBER)) {
        return -1;
    }
    if (buffer.size() != 4) {
        LOG_ERROR("getHeaderValue(" << infoLevel
                                    << ") returned unexpected size: " << buffer.size());
        return -1;
    }
    int value = 0;
    // Copied bytewise, since a char buffer promises no alignment for an int.
    memcpy(&value, buffer.data(), sizeof value);
    return value;
}

size_t HttpConnection::Response::readContent(void* destination, size_t size) const {
    // The unsigned subtraction stays right when GetTickCount wraps to 0: a start at 0xFFFFFF00 and
    // a current count of 0x100 give 0x200, or 512 ms.
    if (deadlineMs_ != 0 && GetTickCount() - started_ >= deadlineMs_) {
        LOG_ERROR("The answer is not complete within " << deadlineMs_ << " ms");
        TDS_THROW(network_error("InternetReadFile failed", ERROR_INTERNET_TIMEOUT));
    }
    DWORD read = 0;
    if (!InternetReadFile(request_.get(), destination, static_cast<DWORD>(size), &read)) {
        TDS_THROW(network_error("InternetReadFile failed", GetLastError()));
    }
    return read;
}

// The stated length only chooses the first buffer size and allows an early refusal. The loop
// counts the bytes itself, so a body that runs past the maximum is refused whatever the header
// said.
void HttpConnection::Response::saveToBuffer(std::vector<char>& buffer) const {
    const int length = getIntHeaderValue(HTTP_QUERY_CONTENT_LENGTH);
    if (length > static_cast<int>(kMaxContentSize)) {
        TDS_THROW(content_is_too_big(length));
    }
    buffer.resize(length < 0 ? kUnknownLengthBuffer
                             : static_cast<size_t>(length) + kKnownLengthSlack);
    size_t total = 0;
    for (;;) {
        // At least kMinimumFreeSpace bytes are free here, which matters because a read into no
        // space would look like the end of the body.
        const size_t read = readContent(buffer.data() + total, buffer.size() - total);
        if (read == 0) {
            buffer.resize(total);
            return;
        }
        total += read;
        // Exactly 1048576 bytes still pass. The full size is not known at this point, hence the
        // -1.
        if (total > kMaxContentSize) {
            TDS_THROW(content_is_too_big(-1));
        }
        // With a buffer of 65536 bytes and 64537 read, 999 are free, so it grows to 80921.
        if (buffer.size() - total < kMinimumFreeSpace) {
            buffer.resize(total + kGrowth);
        }
    }
}

std::string readAsString(const HttpConnection::Response& response) {
    std::vector<char> buffer;
    response.saveToBuffer(buffer);
    return std::string(buffer.begin(), buffer.end());
}

std::string getStatusText(const HttpConnection::Response& response,
                          const std::string& defaultText) {
    std::vector<char> buffer(64);
    if (!response.getHeaderValue(buffer, nullptr, HTTP_QUERY_STATUS_TEXT)) {
        return defaultText;
    }
    return std::string(buffer.begin(), buffer.end());
}

std::string getCustomHeader(const HttpConnection::Response& response, const std::string& name,
                            const std::string& defaultValue) {
    // Room for the name and its terminating zero, which getHeaderValue puts in first; a longer
    // value makes it enlarge the buffer.
    std::vector<char> buffer(name.size() + 1);
    if (!response.getHeaderValue(buffer, name.c_str(), HTTP_QUERY_CUSTOM)) {
        return defaultValue;
    }
    return std::string(buffer.begin(), buffer.end());
}
