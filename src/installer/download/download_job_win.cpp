#include "installer/download/download_job_win.h"

#include <wininet.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "installer/common/messages_win.h"
#include "installer/common/test_hooks.h"
#include "installer/download/content_range.h"
#include "net/internet_session_win.h"
#include "net/internet_timeouts_win.h"
#include "platform/admin_only_win.h"
#include "platform/scoped_handle_win.h"
#include "product/product_settings.h"

namespace {

const char kAgent[] = "TEKOCLIENT";
const size_t kUrlChars = 2083;
const size_t kPathChars = 259;
const size_t kUrlPartSize = 256;
const DWORD kWaitUnitMs = 5000;
// A server that keeps the connection open and sends nothing for this long has
// stalled: the attempt fails and the next one follows.
const DWORD kStallTimeoutMs = 30000;
// A server that trickles (fewer than this many bytes within a stall bound) has
// stalled as well.
const int kTrickleBytes = 1024;
// A body that ended before its announced length broke off.
const int kBrokenOffDetail = ERROR_INTERNET_CONNECTION_ABORTED;  // 12030
const size_t kHeaderTextSize = 128;
const DWORD kRangeNotSatisfiable = 416;
const DWORD kErrorDialogFlags = FLAGS_ERROR_UI_FILTER_FOR_ERRORS |
                                FLAGS_ERROR_UI_FLAGS_GENERATE_DATA |
                                FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS;  // 7
const size_t kStatusTextSize = 15;

// Texts of the status boxes.
const UINT kExportDeniedText = 600;
const UINT kServerErrorText = 602;
const UINT kExportControlCaption = 700;
const UINT kServerProblemCaption = 702;
const UINT kForbiddenText = 403;
const UINT kForbiddenCaption = 114;  // not in the string table: the box has no caption

DownloadJob::WaitFunction waitFunction = nullptr;

// When the run's first job started: every later job ends within the run's
// bound from then.
std::atomic<bool> runStarted{false};
std::atomic<DWORD> runStart{0};

DWORD hookOr(const char* text, DWORD value) {
    return text != nullptr ? static_cast<DWORD>(std::strtoul(text, nullptr, 10)) : value;
}

void waitBeforeAttempt(DWORD milliseconds) {
    if (waitFunction != nullptr) {
        waitFunction(milliseconds);
    } else {
        Sleep(milliseconds);
    }
}

struct InternetHandle {
    HINTERNET handle = nullptr;
    InternetHandle() = default;
    explicit InternetHandle(HINTERNET h) : handle(h) {}
    ~InternetHandle() {
        if (handle != nullptr) InternetCloseHandle(handle);
    }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
};

void statusBox(const std::wstring& text, UINT captionId) {
    ShowMessage(text, captionId, MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
}

void statusBox(UINT textId, UINT captionId) { statusBox(LoadResourceText(textId), captionId); }

// The errors that the person may settle in WinINet's dialog (a certificate of
// the server is never one of theirs to accept: see sendRequest).
bool isCertificateOrCredentialError(DWORD error) {
    switch (error) {
        case ERROR_INTERNET_INCORRECT_PASSWORD:       // 12014
        case ERROR_INTERNET_SEC_CERT_DATE_INVALID:    // 12037
        case ERROR_INTERNET_SEC_CERT_CN_INVALID:      // 12038
        case ERROR_INTERNET_HTTP_TO_HTTPS_ON_REDIR:   // 12039
        case ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED:  // 12044
        case ERROR_INTERNET_INVALID_CA:               // 12045
            return true;
        default:
            return false;
    }
}

}  // namespace

DWORD DownloadJob::retryWaitMilliseconds(int attempt) {
    DWORD unit = kWaitUnitMs;
    // End-to-end tests shorten the waits of the test build's installer.
    if (const char* text = testhooks::downloadWaitUnitMs()) unit = std::strtoul(text, nullptr, 10);
    return static_cast<DWORD>(attempt * attempt) * unit;
}

void DownloadJob::setWaitForTesting(WaitFunction wait) { waitFunction = wait; }

long long DownloadJob::maxBytes() {
    // End-to-end tests refuse large files without sending that many bytes.
    if (const char* text = testhooks::downloadMaxBytes()) return std::strtoll(text, nullptr, 10);
    return product::kMaxDownloadBytes;
}

DWORD DownloadJob::stallTimeoutMilliseconds() {
    // End-to-end tests shorten the stall bound of the test build's installer.
    if (const char* text = testhooks::downloadStallMs()) return std::strtoul(text, nullptr, 10);
    return kStallTimeoutMs;
}

DWORD DownloadJob::runBoundMilliseconds() {
    // End-to-end tests shorten the deadlines of the test build's installer.
    return hookOr(testhooks::downloadRunBoundMs(), kRunBoundMs);
}

DWORD DownloadJob::deadlineMilliseconds(long long announcedBytes) {
    const unsigned long long bound = runBoundMilliseconds();
    if (announcedBytes < 0) return static_cast<DWORD>(bound);
    const unsigned long long base = hookOr(testhooks::downloadDeadlineBaseMs(), kDeadlineBaseMs);
    const unsigned long long rate = std::max<unsigned long long>(
        1, hookOr(testhooks::downloadSlowestRate(), static_cast<DWORD>(kSlowestBytesPerSecond)));
    const unsigned long long atSlowestRate =
        static_cast<unsigned long long>(announcedBytes) * 1000 / rate;
    return static_cast<DWORD>(std::min(bound, base + atSlowestRate));
}

namespace {

// The Content-Length of an answer in 64 bits; -1 when there is none (last error
// ERROR_HTTP_HEADER_NOT_FOUND) or it cannot be read.
long long contentLength(HINTERNET request) {
    char text[kHeaderTextSize] = {};
    DWORD size = sizeof text - 1;
    if (!HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH, text, &size, nullptr)) return -1;
    char* end = nullptr;
    errno = 0;
    const long long length = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || length < 0 || errno == ERANGE) {
        SetLastError(ERROR_INVALID_DATA);  // there is a length, but not one that can be read
        return -1;
    }
    return length;
}

// Connecting, sending and every wait for the server's bytes share the stall bound.
InternetTimeouts stallBounds() {
    const DWORD bound = DownloadJob::stallTimeoutMilliseconds();
    InternetTimeouts timeouts;
    timeouts.connectMs = timeouts.sendMs = timeouts.receiveMs = bound;
    return timeouts;
}

// A request that takes the stall bounds (set on the request itself as well as
// on the session: not every WinINet passes a session's bounds on).
HINTERNET openRequest(HINTERNET connection, const char* verb, const char* target, DWORD flags) {
    HINTERNET request =
        HttpOpenRequestA(connection, verb, target, "HTTP/1.1", nullptr, nullptr, flags, 0);
    if (request != nullptr) stallBounds().applyTo(request);
    return request;
}

}  // namespace

DownloadJob::~DownloadJob() {
    cancel();
    join();
}

void DownloadJob::join() {
    if (worker_.joinable()) worker_.join();
}

bool DownloadJob::waitForEnd(DWORD milliseconds) const {
    if (status_ != kRunning || !ended_.valid()) return true;
    return WaitForSingleObject(ended_.get(), milliseconds) != WAIT_TIMEOUT;
}

// The status is set before the event, so a woken waiter sees the final one.
void DownloadJob::finish(HRESULT status) {
    status_ = status;
    if (ended_.valid()) SetEvent(ended_.get());
}

void DownloadJob::cancel() { cancelRequested_ = true; }

int DownloadJob::error() const {
    std::lock_guard<std::mutex> lock(errorMutex_);
    return errorCode_;
}

int DownloadJob::errorDetail() const {
    std::lock_guard<std::mutex> lock(errorMutex_);
    return errorDetail_;
}

void DownloadJob::clearError() {
    std::lock_guard<std::mutex> lock(errorMutex_);
    errorCode_ = 0;
    errorDetail_ = 0;
}

// Keeps the first failure; returns false so that callers can end with it.
bool DownloadJob::recordError(int code, int detail) {
    std::lock_guard<std::mutex> lock(errorMutex_);
    if (errorCode_ == 0) {
        errorCode_ = code;
        errorDetail_ = detail;
        LOG_ERROR("Download of " << url_ << " failed: error " << code << ", detail " << detail);
    }
    return false;
}

void DownloadJob::start(const char* url, const char* destination, const std::string& userFolder,
                        bool noUi, net::Hosts hosts) {
    join();
    if (error() != 0) {
        status_ = kFailed;
        return;
    }
    if (url == nullptr || destination == nullptr || url[0] == '\0' || destination[0] == '\0') {
        recordError(kMissingArgument, 700);
        status_ = kFailed;
        return;
    }
    if (!ended_.valid()) ended_.reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!ended_.valid() || !ResetEvent(ended_.get())) {
        recordError(kMutexFailed, static_cast<int>(GetLastError()));
        status_ = kFailed;
        return;
    }
    status_ = kRunning;
    started_ = GetTickCount();
    if (!runStarted.exchange(true)) runStart = started_;
    bytesDone_ = 0;
    bodyStart_.clear();
    total_ = 0;
    cancelRequested_ = false;
    noUi_ = noUi;
    hosts_ = hosts;
    url_ = std::string(url).substr(0, kUrlChars);
    path_ = std::string(destination).substr(0, kPathChars);
    userFolder_ = userFolder;
    try {
        worker_ = std::thread([this] { run(); });
    } catch (const std::exception&) {
        recordError(kThreadFailed, static_cast<int>(GetLastError()));
        finish(kFailed);
    }
}

void DownloadJob::run() {
    setDeadline(-1);
    net::FetchAddress address;
    const net::AddressRefusal refusal = net::checkFetchAddress(url_, hosts_, false, address);
    bool ok = refusal == net::AddressRefusal::none;
    if (!ok) {
        // What WinINet said of an address it cannot split; the refusal otherwise.
        const DWORD detail = refusal == net::AddressRefusal::notAnAddress
                                 ? GetLastError()
                                 : net::refusalError(refusal);
        LOG_ERROR("Refusing to download " << url_ << ": " << net::describe(refusal));
        recordError(kCrackUrlFailed, static_cast<int>(detail));
    }
    const bool secure = address.secure;
    const std::string& target = address.object;
    InternetHandle session(ok ? net::openInternetSession(kAgent) : nullptr);
    ok = ok &&
         (session.handle != nullptr || recordError(kOpenFailed, static_cast<int>(GetLastError())));
    if (ok) stallBounds().applyTo(session.handle);
    InternetHandle connection(ok ? InternetConnectA(session.handle, address.host.c_str(),
                                                    address.port, nullptr, nullptr,
                                                    INTERNET_SERVICE_HTTP, 0, 0)
                                 : nullptr);
    ok = ok && (connection.handle != nullptr ||
                recordError(kConnectFailed, static_cast<int>(GetLastError())));
    const DWORD flags = net::fetchRequestFlags(secure);

    if (ok) {
        InternetHandle head(openRequest(connection.handle, "HEAD", target.c_str(), flags));
        if (head.handle == nullptr) {
            ok = recordError(kHeadOpenFailed, static_cast<int>(GetLastError()));
        } else if (!HttpSendRequestA(head.handle, nullptr, 0, nullptr, 0)) {
            ok = recordError(kHeadSendFailed, static_cast<int>(GetLastError()));
        } else if (!serverAccepted(head.handle, kHeadSendFailed)) {
            ok = false;
        } else {
            const long long length = contentLength(head.handle);
            if (length >= 0) {
                total_ = length;
                ok = withinLimit(length, "announced");
                setDeadline(length);
            } else if (GetLastError() != ERROR_HTTP_HEADER_NOT_FOUND) {
                // A missing length only leaves the total unknown.
                ok = recordError(kContentLengthFailed, static_cast<int>(GetLastError()));
            }
        }
    }
    UniqueHandle file;
    ok = ok && openDestination(file);

    // The file starts empty; later attempts keep what earlier ones wrote.
    ok = ok && restartFile(file.get());
    for (int i = 0; ok && i < kAttempts; ++i) {
        if (cancelled()) {
            recordError(kCancelled, kCancelled);
            break;
        }
        if (i > 0 && error() != 0) clearError();
        // The wait before an attempt never reaches past the deadline.
        const DWORD elapsed = GetTickCount() - started_;
        const DWORD left = elapsed < deadlineMs_ ? deadlineMs_ - elapsed : 0;
        waitBeforeAttempt(std::min(retryWaitMilliseconds(i), left));
        if (pastDeadline()) break;
        bool done = false;
        attempt(connection.handle, target.c_str(), secure, file.get(), done);
        if (done || pastDeadline()) break;
    }
    file.reset();  // closed before the job says it is over
    finish(error() != 0 ? kFailed : kFinished);
}

// The job's deadline once the size of its file is known (-1: not announced).
void DownloadJob::setDeadline(long long announcedBytes) {
    const DWORD bound = runBoundMilliseconds();
    const DWORD runElapsed = started_ - runStart.load();
    const DWORD runLeft = runElapsed < bound ? bound - runElapsed : 0;
    deadlineMs_ = std::min(deadlineMilliseconds(announcedBytes), runLeft);
}

// True (recorded, once) when the job has passed its deadline.
bool DownloadJob::pastDeadline() {
    if (GetTickCount() - started_ < deadlineMs_) return false;
    if (!tooLate()) {
        LOG_ERROR("The download of " << url_ << " did not end within its deadline of "
                                     << deadlineMs_ << " ms");
        clearError();
        recordError(kReadFailed, ERROR_TIMEOUT);
    }
    return true;
}

bool DownloadJob::tooLate() const {
    std::lock_guard<std::mutex> lock(errorMutex_);
    return errorCode_ == kReadFailed && errorDetail_ == ERROR_TIMEOUT;
}

// The server that answered `request` passes the checks of every fetch;
// otherwise `failure` is recorded with WinINet's certificate or address error.
bool DownloadJob::serverAccepted(void* request, int failure) {
    DWORD error = ERROR_SUCCESS;
    const std::string refusal = net::checkAnsweringServer(request, hosts_, false, error);
    if (refusal.empty()) return true;
    LOG_ERROR("Refusing the answer to " << url_ << ": " << refusal);
    return recordError(failure, static_cast<int>(error));
}

// The destination, opened for writing without sharing. The user owns the
// folders on its way: a link there would make this process write wherever it
// leads.
bool DownloadJob::openDestination(UniqueHandle& file) {
    std::string why;
    DWORD error = ERROR_SUCCESS;
    const HeldPath::Step step =
        openBelow(userFolder_, path_, GENERIC_WRITE, 0, OPEN_ALWAYS, file, why, error);
    if (step == HeldPath::Entered) return true;
    if (step == HeldPath::Refused) LOG_ERROR("Refusing to write " << path_ << ": " << why);
    if (error == ERROR_SUCCESS)
        error = step == HeldPath::Missing ? ERROR_PATH_NOT_FOUND : ERROR_CANT_ACCESS_FILE;
    return recordError(kFileOpenFailed, static_cast<int>(error));
}

// Back to an empty file, for a body that starts at byte 0.
bool DownloadJob::restartFile(HANDLE file) {
    bytesDone_ = 0;
    bodyStart_.clear();
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !SetEndOfFile(file)) {
        return recordError(kRewindFailed, static_cast<int>(GetLastError()));
    }
    return true;
}

// One GET, for the rest of the file when earlier attempts wrote part of it.
// `done`: no further attempt (the body was read, or the answer is final).
bool DownloadJob::attempt(void* connection, const char* path, bool secure, HANDLE file,
                          bool& done) {
    InternetHandle request(openRequest(connection, "GET", path, net::fetchRequestFlags(secure)));
    if (request.handle == nullptr)
        return recordError(kGetOpenFailed, static_cast<int>(GetLastError()));
    if (bytesDone_ > 0) {
        const std::string range = "Range: bytes=" + tstrings::toString(bytesDone_.load()) + "-";
        LOG_INFO("Resuming the download of " << url_ << " at byte " << bytesDone_.load());
        if (!HttpAddRequestHeadersA(request.handle, range.c_str(), static_cast<DWORD>(-1),
                                    HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE)) {
            LOG_ERROR("HttpAddRequestHeaders failed with " << GetLastError());
            if (!restartFile(file)) {
                done = true;
                return false;
            }
        }
    }
    if (!sendRequest(request.handle)) return false;
    if (!serverAccepted(request.handle, kGetSendFailed)) {
        // Neither another address nor a certificate gets better with another attempt.
        done = true;
        return false;
    }
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!HttpQueryInfoA(request.handle, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                        &size, nullptr)) {
        return recordError(kStatusCodeFailed, static_cast<int>(GetLastError()));
    }
    if (status == HTTP_STATUS_OK || status == HTTP_STATUS_PARTIAL_CONTENT) {
        long long expectedEnd = -1;
        if (!startBody(request.handle, status, file, expectedEnd)) {
            done = error() == kRewindFailed || tooLarge();
            return false;
        }
        const bool read = readBody(request.handle, file, expectedEnd);
        done = read || tooLarge();
        return read;
    }
    if (status == kRangeNotSatisfiable && bytesDone_ > 0) {
        // The server's file no longer reaches where ours ends: start again.
        LOG_WARNING("The server cannot resume " << url_ << " at byte " << bytesDone_.load());
        if (restartFile(file)) recordError(kOtherStatus, static_cast<int>(status));
        done = error() == kRewindFailed;
        return false;
    }
    bool retry = false;
    answerStatus(request.handle, status, retry);
    done = !retry;
    return false;
}

// Sends the request, asking the user about certificates and credentials when
// the job may show dialogs.
bool DownloadJob::sendRequest(void* request) {
    if (HttpSendRequestA(request, nullptr, 0, nullptr, 0)) return true;
    const DWORD sendError = GetLastError();
    if (!isCertificateOrCredentialError(sendError))
        return recordError(kGetSendFailed, static_cast<int>(sendError));
    if (noUi_) return recordError(kNeedsUserDecision, static_cast<int>(sendError));
    // A server certificate is the machine's to trust, never the person's to accept.
    if (net::isServerCertificateError(sendError)) {
        return recordError(kGetSendFailed, static_cast<int>(sendError));
    }
    if (InternetErrorDlg(GetDesktopWindow(), request, sendError, kErrorDialogFlags, nullptr) !=
            ERROR_SUCCESS ||
        !HttpSendRequestA(request, nullptr, 0, nullptr, 0)) {
        return recordError(kGetSendFailed, static_cast<int>(GetLastError()));
    }
    return true;
}

// Places the file for the body of a 200 (from byte 0) or a 206 (where the file
// ends, when its Content-Range says so) and finds where the body must end (-1
// when the answer does not say). False when the body cannot be used.
bool DownloadJob::startBody(void* request, DWORD status, HANDLE file, long long& expectedEnd) {
    if (status == HTTP_STATUS_PARTIAL_CONTENT) {
        char text[kHeaderTextSize] = {};
        DWORD size = sizeof text - 1;
        ContentRange range;
        if (bytesDone_ > 0 &&
            HttpQueryInfoA(request, HTTP_QUERY_CONTENT_RANGE, text, &size, nullptr) &&
            range.parse(text) && range.first == bytesDone_) {
            expectedEnd = range.last + 1;
            return withinLimit(expectedEnd, "announced");
        }
        // Not the rest of our file: the next attempt starts again from byte 0.
        LOG_WARNING("Partial answer for " << url_ << " (Content-Range \"" << text
                                          << "\") does not continue byte " << bytesDone_.load());
        if (restartFile(file)) recordError(kOtherStatus, static_cast<int>(status));
        return false;
    }
    if (bytesDone_ > 0) LOG_INFO("The server sends " << url_ << " from its start again");
    if (!restartFile(file)) return false;
    expectedEnd = contentLength(request);
    return expectedEnd < 0 || withinLimit(expectedEnd, "announced");
}

// False (recorded) when a file of `size` bytes is past the limit.
bool DownloadJob::withinLimit(long long size, const char* what) {
    if (size <= maxBytes()) return true;
    LOG_ERROR("Refusing " << url_ << ": " << what << " size " << size
                          << " bytes is past the limit of " << maxBytes() << " bytes");
    return recordError(kReadFailed, ERROR_FILE_TOO_LARGE);
}

bool DownloadJob::tooLarge() const {
    std::lock_guard<std::mutex> lock(errorMutex_);
    return errorCode_ == kReadFailed && errorDetail_ == ERROR_FILE_TOO_LARGE;
}

void DownloadJob::answerStatus(void* request, DWORD status, bool& retry) {
    switch (status) {
        case HTTP_STATUS_REQUEST_TIMEOUT:
        case HTTP_STATUS_SERVICE_UNAVAIL:
        case HTTP_STATUS_GATEWAY_TIMEOUT:
            // Busy: try again after the next wait, nothing recorded.
            retry = true;
            return;
        case HTTP_STATUS_DENIED:
        case HTTP_STATUS_PROXY_AUTH_REQ:
            if (!noUi_) {
                const DWORD answer =
                    InternetErrorDlg(GetDesktopWindow(), request, ERROR_INTERNET_INCORRECT_PASSWORD,
                                     kErrorDialogFlags, nullptr);
                if (answer != ERROR_CANCELLED &&
                    !(answer == 0 && status == HTTP_STATUS_PROXY_AUTH_REQ)) {
                    retry = true;
                    return;
                }
            }
            recordError(kAuthenticationFailed, static_cast<int>(status));
            return;
        case HTTP_STATUS_FORBIDDEN: {
            char text[kStatusTextSize + 1] = {};
            DWORD size = kStatusTextSize;
            HttpQueryInfoA(request, HTTP_QUERY_STATUS_TEXT, text, &size, nullptr);
            const bool exportDenied = std::strcmp(text, "Export Denied") == 0;
            if (!noUi_) {
                if (exportDenied) {
                    statusBox(kExportDeniedText, kExportControlCaption);
                } else {
                    // The text names the help page for downloads blocked by a proxy or firewall.
                    const std::wstring help = tstrings::fromAnsi(product::kDownloadHelpUrl);
                    statusBox(FormatResourceText(kForbiddenText, help.c_str()), kForbiddenCaption);
                }
            }
            recordError(exportDenied ? kExportDenied : kForbidden, static_cast<int>(status));
            return;
        }
        case HTTP_STATUS_SERVER_ERROR:
            if (!noUi_) statusBox(kServerErrorText, kServerProblemCaption);
            recordError(kServerError, static_cast<int>(status));
            return;
        default:
            if (!noUi_) statusBox(status, kServerProblemCaption);
            recordError(kOtherStatus, static_cast<int>(status));
            return;
    }
}

// Appends the body to the file. A body that ends before `expectedEnd` (when
// known) broke off, and one that trickles stalled: the next attempt asks for
// the rest.
bool DownloadJob::readBody(void* request, HANDLE file, long long expectedEnd) {
    std::vector<char> buffer;
    const DWORD bound = stallTimeoutMilliseconds();
    DWORD windowStart = GetTickCount();
    int windowBytes = 0;
    for (;;) {
        if (cancelled()) return recordError(kCancelled, kCancelled);
        if (pastDeadline()) return false;
        if (GetTickCount() - windowStart >= bound) {
            if (windowBytes < kTrickleBytes) {
                LOG_WARNING("The server sent " << windowBytes << " bytes of " << url_ << " in "
                                               << bound << " ms");
                return recordError(kReadFailed, ERROR_INTERNET_TIMEOUT);
            }
            windowStart = GetTickCount();
            windowBytes = 0;
        }
        DWORD available = 0;
        if (!InternetQueryDataAvailable(request, &available, 0, 0)) {
            return recordError(kQueryDataFailed, static_cast<int>(GetLastError()));
        }
        buffer.resize(available > 0 ? available : 1);
        DWORD read = 0;
        if (!InternetReadFile(request, buffer.data(), static_cast<DWORD>(buffer.size()), &read)) {
            return recordError(kReadFailed, static_cast<int>(GetLastError()));
        }
        if (read == 0) {
            if (expectedEnd >= 0 && bytesDone_ < expectedEnd) {
                LOG_WARNING("The body of " << url_ << " ended at byte " << bytesDone_.load()
                                           << " of " << expectedEnd);
                return recordError(kReadFailed, kBrokenOffDetail);
            }
            return true;
        }
        // Past its announced end, or past the limit: refused before it is written.
        const long long end = bytesDone_ + read;
        if (expectedEnd >= 0 && end > expectedEnd) {
            LOG_ERROR("The body of " << url_ << " goes on past its announced " << expectedEnd
                                     << " bytes");
            return recordError(kReadFailed, ERROR_FILE_TOO_LARGE);
        }
        if (!withinLimit(end, "received")) return false;
        DWORD written = 0;
        if (!WriteFile(file, buffer.data(), read, &written, nullptr) || written != read) {
            return recordError(kWriteFailed, static_cast<int>(GetLastError()));
        }
        if (bodyStart_.size() < keepLimit_) {
            bodyStart_.append(buffer.data(),
                              std::min<size_t>(read, keepLimit_ - bodyStart_.size()));
        }
        bytesDone_ += written;
        windowBytes += static_cast<int>(written);
    }
}

bool WaitForDownload(DownloadJob& job, DownloadProgress* progress, DWORD intervalMs) {
    while (job.status() == DownloadJob::kRunning) {
        if (progress != nullptr && !job.noUi())
            progress->reportProgress(job.bytesDone(), job.total());
        job.waitForEnd(intervalMs);
    }
    job.join();
    return job.status() >= 0;
}
