// One download of one URL into one file over WinINet, on a worker thread, with
// up to five attempts while the server answers "busy" (408, 503, 504). Used for
// the installer description and for every package.
#pragma once

#include "foundation/win.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

class DownloadJob {
  public:
    // status(): still running, finished, failed.
    static const HRESULT kRunning = 128;
    static const HRESULT kFinished = 0;
    static const HRESULT kFailed = E_FAIL;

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

    static const int kAttempts = 5;
    // Wait before attempt i: i * i * 5 seconds (0, 5, 20, 45, 80).
    static DWORD retryWaitMilliseconds(int attempt);
    // Tests replace the waits between attempts (null restores Sleep).
    using WaitFunction = void (*)(DWORD milliseconds);
    static void setWaitForTesting(WaitFunction wait);

    DownloadJob() = default;
    // Cancels and waits for the worker.
    ~DownloadJob();
    DownloadJob(const DownloadJob&) = delete;
    DownloadJob& operator=(const DownloadJob&) = delete;

    // Starts the worker unless an error is recorded (then the status becomes
    // kFailed: clearError first). noUi: no Windows dialogs, no message boxes.
    void start(const char* url, const char* destination, bool noUi);
    void cancel();
    // Waits until the worker has ended (nothing when none runs).
    void join();

    int bytesDone() const { return bytesDone_; }
    int total() const { return total_; }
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
    bool readBody(void* request, HANDLE file);
    void answerStatus(void* request, DWORD status, bool& retry);

    std::atomic<int> bytesDone_{0};
    std::atomic<int> total_{0};
    std::atomic<HRESULT> status_{kFinished};
    std::atomic<bool> cancelRequested_{false};
    std::atomic<bool> noUi_{true};
    mutable std::mutex errorMutex_;
    int errorCode_ = 0;
    int errorDetail_ = 0;
    std::string url_;
    std::string path_;
    std::thread worker_;
};

// Reports the progress of a download (the download dialog's bar).
class DownloadProgress {
  public:
    virtual ~DownloadProgress() = default;
    virtual void reportProgress(int bytesDone, int total) = 0;
};

// Polls the job every `intervalMs` while it runs, reporting its progress to
// `progress` (may be null) unless the job has no UI. True when it finished.
bool WaitForDownload(DownloadJob& job, DownloadProgress* progress, DWORD intervalMs);
