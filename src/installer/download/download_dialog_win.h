// CDownloadDialog is the download dialog (dialog 105). It shows the welcome
// page over itself once the installer description is ready, and the progress
// of the download that its worker runs: the bar and the estimated time left,
// refreshed by a 500 ms timer. The worker ends the dialog by posting IDOK
// (downloaded) or IDCANCEL (failed); the user's cancel asks first, stops
// the worker and waits for it while the window stays responsive.
//
// The dialog reaches the download only through DownloadWorker, so it runs
// without a real download in tests.
#pragma once

#include <atomic>
#include <mutex>

#include "installer/download/download_session_win.h"
#include "installer/wizard/dialog_win.h"
#include "platform/scoped_handle_win.h"

// The download as the dialog sees it.
class DownloadWorker {
  public:
    virtual ~DownloadWorker() = default;
    // Starts the download on its own thread; it reports to `host` and, unless
    // cancelled, ends with host.finished.
    virtual void start(DownloadHost& host) = 0;
    // Asks the download to stop; returns at once.
    virtual void cancel() = 0;
    // Signalled once the worker thread has ended (manual reset).
    virtual HANDLE doneEvent() = 0;
    // Whether the download failed (set before host.finished(false)).
    virtual bool failed() const = 0;
    // The error code for the exit and the pings, and the download job's own.
    virtual int errorCode() const = 0;
    virtual void setErrorCode(int code) = 0;
    virtual int jobError() const = 0;
};

class CDownloadDialog : public wizard::Dialog, public DownloadHost {
  public:
    // `worker` (not owned) must outlive the dialog.
    CDownloadDialog(DownloadWorker& worker, bool showWelcome);

    // The welcome page asked for the Change Folder page.
    bool changeFolderRequested = false;
    // The user cancelled (rather than the download failing).
    bool cancelled() const { return cancelled_; }

    // DoModal's results: IDOK downloaded; IDCANCEL or 0 failed or cancelled.

    // DownloadHost, called by the worker thread.
    void reportProgress(long long bytesDone, long long total) override;
    HWND owner() override { return hwnd(); }
    void descriptionReady() override;
    void finished(bool success) override;

  protected:
    BOOL OnInitDialog() override;
    void OnLayout() override;
    bool OnCommand(WORD id, WORD code, HWND control) override;
    HBRUSH OnCtlColorStatic(HDC dc, HWND control) override;
    void OnTimer(UINT_PTR id) override;
    void OnDestroy() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

  private:
    // What the window shows; the controls of each view are in one table.
    enum class View { kStarting, kDownloading, kCancelling, kCount };
    void showView(View view);
    void showWelcome();
    // Stops the worker and waits for it, dispatching messages meanwhile.
    void cancelDownload();
    // Waits for `event` up to `timeoutMs` while dispatching messages; true
    // when it was signalled.
    bool waitDispatching(HANDLE event, DWORD timeoutMs);
    void endWith(INT_PTR result);

    DownloadWorker& worker_;
    const bool showWelcome_;
    std::mutex counters_;  // bytesDone_ and total_
    long long bytesDone_ = 0;
    long long total_ = 0;
    DWORD startTick_ = 0;
    UniqueHandle descriptionReady_;      // manual-reset event
    wizard::Dialog* welcome_ = nullptr;  // the welcome page while it shows
    INT_PTR pendingEnd_ = 0;             // the worker's end while the welcome page shows
    bool ended_ = false;
    // Set by the worker before it posts its end: an IDOK from the keyboard
    // (Enter) must not pass for a finished download.
    std::atomic<bool> workerEnded_{false};
    bool cancelled_ = false;
};
