// One HTTP or HTTPS request through WinINet and its answer. Used for metrics,
// connectivity checks, the country lookup and the documents the installer
// fetches; package downloads go their own way. Bodies are read up to 1 MiB.
// Its address, its session and the server that answers pass the checks that
// every fetch passes (net/internet_session_win.h), and the whole exchange
// ends by its deadline.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/win.h"

#include <wininet.h>

#include "net/fetch_address_win.h"
#include "net/internet_timeouts_win.h"
#include "platform/scoped_handle_win.h"

enum HttpMethod { HTTP_GET = 0, HTTP_POST = 1, HTTP_HEAD = 2 };

class HttpConnection {
  public:
    class exception : public std::runtime_error {
      public:
        explicit exception(const std::string& message) : std::runtime_error(message) {}
    };

    // A failed WinINet call: message + ": " + the system's text for the code.
    class network_error : public exception {
      public:
        network_error(const std::string& message, unsigned long code);
        unsigned long code() const { return code_; }

      private:
        unsigned long code_;
    };

    // "Http error, status: 404"
    class http_error : public exception {
      public:
        explicit http_error(int status);
        int status() const { return status_; }

      private:
        int status_;
    };

    // 403 "Export Denied": the download is refused for the user's country.
    class export_compliance_error : public http_error {
      public:
        export_compliance_error() : http_error(403) {}
    };

    class content_is_too_big : public exception {
      public:
        explicit content_is_too_big(long long size);  // -1: unknown size
        long long size() const { return size_; }

      private:
        long long size_;
    };

    class Response {
      public:
        // Owns the three handles. `started` (GetTickCount) and `deadlineMs`
        // (0: none) bound the reads.
        Response(ScopedInternetHandle internet, ScopedInternetHandle connection,
                 ScopedInternetHandle request, DWORD started = 0, DWORD deadlineMs = 0);

        // The header's bytes in `buffer`; with a name, a custom header. Logs and
        // returns false when the header cannot be read.
        bool getHeaderValue(std::vector<char>& buffer, const char* name, DWORD infoLevel) const;
        // A numeric header, -1 on any failure.
        int getIntHeaderValue(DWORD infoLevel) const;
        // Bytes read into `destination`, 0 at the end of the body. Past the
        // exchange's deadline: network_error "InternetReadFile failed" with
        // ERROR_INTERNET_TIMEOUT.
        size_t readContent(void* destination, size_t size) const;
        // The whole body; more than 1 MiB throws content_is_too_big.
        void saveToBuffer(std::vector<char>& buffer) const;

      private:
        // Declared so that they close request first, session last.
        ScopedInternetHandle internet_;
        ScopedInternetHandle connection_;
        ScopedInternetHandle request_;
        DWORD started_;
        DWORD deadlineMs_;
    };

    static const size_t kMaxContentSize = 1024 * 1024;
    // The whole exchange, from the connection to the body's last byte: enough
    // for the largest body at a slow line's pace, whatever a server trickles.
    static const DWORD kDefaultDeadlineMs = 120000;

    explicit HttpConnection(const std::string& url);

    // Sends the request. With checkStatus only a 200 returns; other statuses
    // throw http_error (export_compliance_error for 403 "Export Denied").
    // An address of another scheme throws exception "Invalid scheme", plain
    // HTTP "Http is disabled" unless allowHttp, an address outside `hosts`
    // "Not one of the maker's hosts"; a server that answers from such an
    // address (after a redirect) or whose certificate the machine does not
    // trust throws network_error "HttpSendRequest failed".
    Response connect(bool checkStatus) const;

    std::string url;
    bool allowHttp = false;
    bool interactive = false;
    HttpMethod method = HTTP_GET;
    std::string userAgent = "teko_installer";
    std::vector<char> body;
    InternetTimeouts timeouts;  // none set: WinINet's own bounds
    net::Hosts hosts = net::Hosts::any;
    DWORD deadlineMs = kDefaultDeadlineMs;
};

std::string readAsString(const HttpConnection::Response& response);
std::string getStatusText(const HttpConnection::Response& response, const std::string& defaultText);
std::string getCustomHeader(const HttpConnection::Response& response, const std::string& name,
                            const std::string& defaultValue);
