/*
 * Runs DownloadThread on its own thread and turns an escaped exception into a failed download. The
 * destructor cancels before it joins, so it does not wait for a full download.
 */
#include "installer/download/download_worker_win.h"

#include "foundation/log_exception.h"

SessionDownloadWorker::SessionDownloadWorker(DownloadSession& session)
    : session_(session), done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

SessionDownloadWorker::~SessionDownloadWorker() {
    if (thread_.joinable()) {
        cancel();
        thread_.join();
    }
}

void SessionDownloadWorker::start(DownloadHost& host) {
    session_.host = &host;
    thread_ = std::thread([this] {
        const bool ended = guarded(TDS_CATCH_SITE, false, [this] {
            DownloadThread(session_);
            return true;
        });
        if (!ended) {
            session_.failed = true;
            if (session_.host != nullptr && !session_.cancelled) session_.host->finished(false);
        }
        // Reached after success, failure and exception alike, so a waiter on the event is always
        // released.
        SetEvent(done_.get());
    });
}

void SessionDownloadWorker::cancel() {
    session_.cancelled = true;
    session_.job.cancel();
}
