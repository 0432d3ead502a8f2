// SessionDownloadWorker runs the download dialog's download: DownloadThread
// over a DownloadSession on a thread of its own, with an event that is
// signalled when the thread has ended.
#pragma once

#include <thread>

#include "installer/download/download_dialog_win.h"
#include "installer/download/download_session_win.h"
#include "platform/scoped_handle_win.h"

class SessionDownloadWorker : public DownloadWorker {
  public:
    // `session` (not owned) must outlive the worker.
    explicit SessionDownloadWorker(DownloadSession& session);
    // Cancels a running download and waits for its thread.
    ~SessionDownloadWorker() override;
    SessionDownloadWorker(const SessionDownloadWorker&) = delete;
    SessionDownloadWorker& operator=(const SessionDownloadWorker&) = delete;

    void start(DownloadHost& host) override;
    void cancel() override;
    HANDLE doneEvent() override { return done_.get(); }
    bool failed() const override { return session_.failed; }
    int errorCode() const override { return session_.errorCode; }
    void setErrorCode(int code) override { session_.errorCode = code; }
    int jobError() const override { return session_.job.error(); }

  private:
    DownloadSession& session_;
    UniqueHandle done_;
    std::thread thread_;
};
