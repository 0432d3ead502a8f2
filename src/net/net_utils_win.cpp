/*
 * Tells whether the machine is online and whether an address can be reached, by turning the status
 * or the exception of a HEAD request into the answer. isConnected asks Windows first and sends the
 * request only when Windows reports neither a live nor a configured connection. The two variables
 * below replace its sources in tests and hold for the whole process.
 */
#include "net/net_utils_win.h"

#include "foundation/logger.h"
#include "net/http_connection_win.h"
#include "product/product_settings.h"

namespace {

// A server that accepts the check's connection and then says nothing is no
// answer after this long per wait (connecting, sending, the answer).
const DWORD kCheckTimeoutMs = 30000;

NetUtils::ConnectedStateFunction connectedState = nullptr;
std::string referenceUrlOverride;

// The HEAD request both checks make; the response is gone before the status is used.
int headStatus(const std::string& url) {
    HttpConnection connection(url);
    connection.method = HTTP_HEAD;
    connection.interactive = false;
    connection.timeouts.connectMs = kCheckTimeoutMs;
    connection.timeouts.sendMs = kCheckTimeoutMs;
    connection.timeouts.receiveMs = kCheckTimeoutMs;
    // connect(false) lets a 404 or 407 come back as a number instead of an exception; -1 means
    // that the status could not be read.
    return connection.connect(false).getIntHeaderValue(HTTP_QUERY_STATUS_CODE);
}

}  // namespace

namespace NetUtils {

bool isConnected() {
    DWORD flags = 0;
    const BOOL online = connectedState != nullptr ? connectedState(&flags, 0)
                                                  : InternetGetConnectedState(&flags, 0);
    // A configured connection counts even when it is offline at the moment.
    if (online || (flags & INTERNET_CONNECTION_CONFIGURED) != 0) {
        return true;
    }
    try {
        const int status =
            headStatus(referenceUrlOverride.empty() ? product::kConnectivityReferenceUrl
                                                    : referenceUrlOverride);
        // 407 counts as well: a proxy answered, even if it wants a login first.
        return status == HTTP_STATUS_OK || status == HTTP_STATUS_PROXY_AUTH_REQ;
    } catch (const HttpConnection::exception& e) {
        LOG_INFO("not connected: " << e.what());
        return false;
    }
}

int isResourceReachable(const std::string& url) {
    int result = kReachable;
    std::string reason;
    try {
        const int status = headStatus(url);
        if (status == HTTP_STATUS_OK) {
            result = kReachable;
        } else if (status == HTTP_STATUS_BAD_REQUEST || status == HTTP_STATUS_NOT_FOUND) {
            result = kNotFound;
            reason = "NotFound";
        } else if (status == HTTP_STATUS_PROXY_AUTH_REQ) {
            result = kProxyAuthRequired;
            reason = "ProxyAuthRequired";
        } else {
            // Also takes an unreadable status, as "HttpError (-1)".
            result = kHttpError;
            reason = "HttpError (" + std::to_string(status) + ")";
        }
    } catch (const HttpConnection::exception& e) {
        // A refused address ends here too: `allowHttp` is left false, so an http address gives
        // kNoAnswer with the reason "Http is disabled".
        result = kNoAnswer;
        reason = e.what();
    }
    if (result != kReachable) {
        LOG_WARNING("Resource is unreachable: " << reason);
    }
    return result;
}

// Null brings back InternetGetConnectedState.
void setConnectedStateForTesting(ConnectedStateFunction function) { connectedState = function; }

void setReferenceUrlForTesting(const std::string& url) { referenceUrlOverride = url; }

}  // namespace NetUtils
