// One download of one URL into one file over WinINet, on a worker thread, with
// up to five attempts while the server answers "busy" (408, 503, 504) or an
// attempt breaks off. Used for the installer description and for every package.
//
// An attempt whose server sends nothing for stallTimeoutMilliseconds(), or
// less than 1 KiB of the body in that time, fails and the next one follows. An attempt that broke
// off after part of the body was written asks for the rest ("Range"); a 206 whose "Content-Range"
// starts where the file ends is appended, a 200 starts the file again from byte 0.
//
// A file larger than maxBytes(), announced (HEAD, GET or the range of a 206) or
// arriving, is refused at once (kReadFailed, detail ERROR_FILE_TOO_LARGE), without
// further attempts; so is a body that goes on past its announced length.
//
// A job, attempts and waits between them included, ends by its deadline
// (deadlineMilliseconds of its announced size), and all jobs of a run together
// within runBoundMilliseconds() of the first one's start: past either, the job
// fails (kReadFailed, detail ERROR_TIMEOUT) without further attempts. A server
// that trickles just enough to pass the stall bound cannot keep a run going.
//
// The address, the session and the server that answers pass the checks that
// every fetch passes (net/internet_session_win.h): HTTPS only (from the maker's
// hosts where the job asks for them), no proxy setting, cache or cookie of
// the user, a certificate that the machine trusts.
#pragma once

#include "foundation/win.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "net/fetch_address_win.h"
#include "platform/scoped_handle_win.h"

class DownloadJob {
  public:
    // status(): still running, finished, failed.
    static constexpr HRESULT kRunning = 128;
    static constexpr HRESULT kFinished = 0;
    static constexpr HRESULT kFailed = E_FAIL;

    // error(): the first failure of the job.
    enum Error {
        kNoError = 0,
        kMissingArgument = 701,  // detail 700
        kCrackUrlFailed = 702,
        kOpenFailed = 703,
        kConnectFailed = 704,
        kFileOpenFailed = 705,
        kHeadOpenFailed = 706,
        kContentLengthFailed = 707,
        kHeadSendFailed = 708,
        kGetOpenFailed = 709,
        kGetSendFailed = 710,
        kNeedsUserDecision = 711,  // a credential or certificate question while noUi
        kQueryDataFailed = 712,
        kReadFailed = 713,
        kWriteFailed = 714,
        kRewindFailed = 715,
        kStatusCodeFailed = 716,
        kAuthenticationFailed = 717,
        kForbidden = 718,
        kExportDenied = 719,
        kServerError = 720,
        kOtherStatus = 721,
        kMutexFailed = 722,
        kCancelled = 723,  // detail 723
        kThreadFailed = 724,
    };

    static constexpr int kAttempts = 5;
    // Wait before attempt i: i * i * 5 seconds (0, 5, 20, 45, 80).
    static DWORD retryWaitMilliseconds(int attempt);
    // Tests replace the waits between attempts (null restores Sleep).
    using WaitFunction = void (*)(DWORD milliseconds);
    static void setWaitForTesting(WaitFunction wait);
    // How long an attempt waits for the server's next bytes (connection, answer
    // or body) before it gives up, and the time in which a body must bring at
    // least 1 KiB: 30 seconds.
    static DWORD stallTimeoutMilliseconds();
    // The deadline of a job whose file is announced as `announcedBytes` long
    // (-1: not announced): kDeadlineBaseMs plus its size at kSlowestBytesPerSecond,
    // never beyond the run's bound (a job of unannounced size has only that).
    static DWORD deadlineMilliseconds(long long announcedBytes);
    // How long all the jobs of a run may take, from the first one's start.
    static DWORD runBoundMilliseconds();
    static constexpr DWORD kDeadlineBaseMs = 5 * 60 * 1000;
    static constexpr long long kSlowestBytesPerSecond = 16 * 1024;
    static constexpr DWORD kRunBoundMs = 3 * 60 * 60 * 1000;

    DownloadJob() = default;
    // Cancels and waits for the worker.
    ~DownloadJob();
    DownloadJob(const DownloadJob&) = delete;
    DownloadJob& operator=(const DownloadJob&) = delete;

    // The largest file a job accepts (a test build may set a smaller one).
    static long long maxBytes();

    // Starts the worker unless an error is recorded (then the status becomes
    // kFailed: clearError first). noUi: no Windows dialogs, no message boxes.
    // The URL must be an https address, on the maker's hosts when `hosts` asks
    // for them; any other is refused (kCrackUrlFailed, detail
    // ERROR_INTERNET_UNRECOGNIZED_SCHEME for another scheme,
    // ERROR_INTERNET_INVALID_URL for another host). A server that answers from
    // such an address (after a redirect) or with a certificate the machine does
    // not trust fails the request (kHeadSendFailed or kGetSendFailed, with
    // WinINet's certificate error), without further attempts.
    // `destination` lies in a folder of the user below `userFolder` (the user's
    // data or temporary folder): it is written only when neither it nor a
    // folder between them is a link, junction or other reparse point, nor
    // leads elsewhere (otherwise kFileOpenFailed).
    void start(const char* url, const char* destination, const std::string& userFolder, bool noUi,
               net::Hosts hosts = net::Hosts::any);
    void cancel();
    // Waits until the worker has ended (nothing when none runs).
    void join();
    // Waits at most `milliseconds` for a started job to end; true when it has
    // ended (at once when it is not running).
    bool waitForEnd(DWORD milliseconds) const;

    // Keeps the first `limit` bytes of the next started job's body in memory as
    // well (0: none): a caller that reads what it downloaded takes them from
    // here, never from the file, which others may have changed since.
    void keepBodyStart(size_t limit) { keepLimit_ = limit; }
    // Those bytes; read them once the job has ended.
    const std::string& bodyStart() const { return bodyStart_; }

    long long bytesDone() const { return bytesDone_; }
    long long total() const { return total_; }
    HRESULT status() const { return status_; }
    bool noUi() const { return noUi_; }
    int error() const;
    int errorDetail() const;
    void clearError();

  private:
    void run();
    bool recordError(int code, int detail);
    bool cancelled() const { return cancelRequested_; }
    bool attempt(void* connection, const char* path, bool secure, HANDLE file, bool& done);
    bool sendRequest(void* request);
    bool startBody(void* request, DWORD status, HANDLE file, long long& expectedEnd);
    bool withinLimit(long long size, const char* what);
    bool tooLarge() const;
    bool tooLate() const;
    bool readBody(void* request, HANDLE file, long long expectedEnd);
    bool openDestination(UniqueHandle& file);
    bool serverAccepted(void* request, int failure);
    bool pastDeadline();
    void setDeadline(long long announcedBytes);
    bool restartFile(HANDLE file);
    void answerStatus(void* request, DWORD status, bool& retry);
    void finish(HRESULT status);

    std::atomic<long long> bytesDone_{0};
    std::atomic<long long> total_{0};
    std::atomic<HRESULT> status_{kFinished};
    std::atomic<bool> cancelRequested_{false};
    std::atomic<bool> noUi_{true};
    net::Hosts hosts_ = net::Hosts::any;
    DWORD started_ = 0;     // GetTickCount at the job's start
    DWORD deadlineMs_ = 0;  // from started_
    mutable std::mutex errorMutex_;
    int errorCode_ = 0;
    int errorDetail_ = 0;
    std::string url_;
    std::string path_;
    std::string userFolder_;
    size_t keepLimit_ = 0;
    std::string bodyStart_;  // the file's first keepLimit_ bytes, as written
    std::thread worker_;
    UniqueHandle ended_;  // manual-reset event, set when the worker has ended
};

// Reports the progress of a download (the download dialog's bar).
class DownloadProgress {
  public:
    virtual ~DownloadProgress() = default;
    virtual void reportProgress(long long bytesDone, long long total) = 0;
};

// Waits for the job to end, reporting its progress to `progress` (may be null)
// every `intervalMs` while it runs unless the job has no UI. Returns as soon as
// the job ends; true when it finished.
bool WaitForDownload(DownloadJob& job, DownloadProgress* progress, DWORD intervalMs);
