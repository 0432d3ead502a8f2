// The download dialog over a stand-in download: its estimate and bar, and how
// the download's end closes it.
#include "foundation/win.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>

#include "installer/download/download_dialog_win.h"
#include "platform/resources_win.h"
#include "platform/scoped_handle_win.h"
#include "resources/resource_ids.h"
#include "support/eventually_win.h"
#include "support/window_text_win.h"

namespace {

using testsupport::eventuallyDispatching;
using testsupport::windowText;

// The download as a test drives it.
class ScriptedWorker : public DownloadWorker {
  public:
    ScriptedWorker() : done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    void start(DownloadHost& h) override { host = &h; }
    void cancel() override {
        cancelled = true;
        SetEvent(done_.get());
    }
    HANDLE doneEvent() override { return done_.get(); }
    bool failed() const override { return failedFlag; }
    int errorCode() const override { return code; }
    void setErrorCode(int c) override { code = c; }
    int jobError() const override { return 0; }
    void end(bool success) {
        failedFlag = !success;
        host->finished(success);
        SetEvent(done_.get());
    }

    DownloadHost* host = nullptr;
    bool cancelled = false;
    bool failedFlag = false;
    int code = 0;

  private:
    UniqueHandle done_;
};

TEST(DownloadDialogTest, ShowsTheEstimateAndEndsWhenTheDownloadDoes) {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LINK_CLASS | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    setResourceLanguage(1033);
    for (bool success : {true, false}) {
        SCOPED_TRACE(success);
        ScriptedWorker worker;
        CDownloadDialog dialog(worker, false);
        const HWND window = dialog.Create(nullptr);
        ASSERT_NE(nullptr, window);
        ASSERT_NE(nullptr, worker.host) << "the dialog starts its download";
        // Enter or Space on a fresh dialog cancels nothing and opens no web page
        // unasked: the focus is on Cancel, not on the home page's link.
        EXPECT_EQ(GetDlgItem(window, IDCANCEL), GetFocus());
        // Before the first byte the estimate stays empty.
        SendMessageW(window, WM_TIMER, 1000, 0);
        EXPECT_EQ(L"", windowText(GetDlgItem(window, IDC_DOWNLOAD_ESTIMATE)));
        worker.host->reportProgress(500, 1000);
        SendMessageW(window, WM_TIMER, 1000, 0);
        EXPECT_EQ(
            0u,
            windowText(GetDlgItem(window, IDC_DOWNLOAD_ESTIMATE)).find(L"Estimated time left: "));
        EXPECT_EQ(50, SendDlgItemMessageW(window, IDC_DOWNLOAD_PROGRESS, PBM_GETPOS, 0, 0));
        // Enter does not pass for the end of the download.
        SendMessageW(window, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(IsWindow(window));
        // The worker's end closes the dialog without asking anything.
        worker.end(success);
        EXPECT_TRUE(eventuallyDispatching([&] { return !IsWindow(window); }));
        EXPECT_FALSE(dialog.cancelled());
        EXPECT_FALSE(worker.cancelled);
    }
}

}  // namespace
