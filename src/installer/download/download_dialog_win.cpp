/*
 * Runs the download's window on the UI thread while a worker reports from its own. The worker
 * leaves byte counts under a mutex, sets an event for the description and posts its end as a
 * WM_COMMAND; the timer, the welcome wait and the command handler pick these up. The welcome page
 * runs modally inside a message handler, so an end that arrives meanwhile is kept in pendingEnd_
 * or closes the page. Wherever the dialog cancels the worker, it waits for the worker's done event
 * before ending itself.
 */
#include "installer/download/download_dialog_win.h"

#include <commctrl.h>

#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "installer/common/messages_win.h"
#include "installer/wizard/welcome_dialog_win.h"
#include "installer/wizard/wizard_logic.h"
#include "product/product_settings.h"
#include "resources/resource_ids.h"

using wizard::FontKind;

namespace {

const UINT_PTR kTimerId = 1000;
const UINT kTimerPeriodMs = 500;
// The welcome page waits this long for the description at most.
const DWORD kWelcomeWaitMs = 30000;
const UINT kShowWelcomeMessage = WM_APP + 1;
// Differs from IDOK, IDCANCEL and the 0 or -1 of a modal dialog that could not be created, so
// showWelcome can tell a page closed by a failed download.
const INT_PTR kWelcomeAborted = -2;

// showView uses the View value as index into both arrays, so their order must follow the enum.
struct ControlView {
    int id;
    bool shown[3];  // kStarting, kDownloading, kCancelling
    bool enabled[3];
};

const ControlView kControlViews[] = {
    {IDC_DOWNLOAD_TITLE, {true, true, true}, {true, true, true}},
    {IDC_DOWNLOAD_ESTIMATE, {false, true, false}, {true, true, true}},
    {IDC_DOWNLOAD_PROGRESS, {true, true, true}, {true, true, false}},
    {IDC_DOWNLOAD_PROMO1, {true, true, true}, {true, true, true}},
    {IDC_DOWNLOAD_PROMO2, {true, true, true}, {true, true, true}},
    {IDC_DOWNLOAD_HOME_LINK, {true, true, true}, {true, true, false}},
};

}  // namespace

CDownloadDialog::CDownloadDialog(DownloadWorker& worker, bool showWelcome)
    : Dialog(IDD_DOWNLOAD),
      worker_(worker),
      showWelcome_(showWelcome),
      descriptionReady_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

// One lock covers both values, so the timer cannot pair a new byte count with an old total.
void CDownloadDialog::reportProgress(long long bytesDone, long long total) {
    std::lock_guard<std::mutex> lock(counters_);
    bytesDone_ = bytesDone;
    total_ = total;
}

void CDownloadDialog::descriptionReady() {
    if (descriptionReady_.get() != nullptr) SetEvent(descriptionReady_.get());
}

// Posting returns at once, so the worker does not block on a UI thread that may itself be waiting
// for it. The flag goes first because OnCommand trusts IDOK only when it is set.
void CDownloadDialog::finished(bool success) {
    workerEnded_ = true;
    PostMessageW(hwnd(), WM_COMMAND, success ? IDOK : IDCANCEL, 0);
}

BOOL CDownloadDialog::OnInitDialog() {
    startTick_ = GetTickCount();
    SetTimer(hwnd(), kTimerId, kTimerPeriodMs, nullptr);
    worker_.start(*this);
    if (WaitForSingleObject(worker_.doneEvent(), 0) != WAIT_OBJECT_0) {
        wizard::colourProgressBar(hwnd(), IDC_DOWNLOAD_PROGRESS);
    }
    look_.setFontOnAll(FontKind::kNormal10);
    wizard::MakeLink4SysLinkCtrl(item(IDC_DOWNLOAD_HOME_LINK),
                                 tstrings::toUtf16(product::kHomePageUrl));
    showView(View::kStarting);
    // Posted rather than called, so that initialisation returns before the modal page opens.
    if (showWelcome_) PostMessageW(hwnd(), kShowWelcomeMessage, 0, 0);
    // Cancel, not the home page's link (the first tab stop), has the focus.
    SetFocus(item(IDCANCEL));
    // FALSE keeps the dialog manager from moving the focus set just above.
    return FALSE;
}

void CDownloadDialog::OnLayout() {
    const wizard::ColumnEntry column[] = {
        {IDC_DOWNLOAD_PROMO1, 0},
        {IDC_DOWNLOAD_PROMO2, wizard::kParagraphGap},
    };
    wizard::stackColumn(hwnd(), column);
}

void CDownloadDialog::showView(View view) {
    const int index = static_cast<int>(view);
    for (const ControlView& control : kControlViews) {
        showItem(control.id, control.shown[index]);
        EnableWindow(item(control.id), control.enabled[index] ? TRUE : FALSE);
    }
}

bool CDownloadDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
    (void)wParam;
    (void)lParam;
    if (message != kShowWelcomeMessage) return false;
    showWelcome();
    result = TRUE;
    return true;
}

// Waits for the description, the worker's end or the time limit, handling messages meanwhile.
// Running out of time still shows the page.
void CDownloadDialog::showWelcome() {
    const HANDLE events[] = {descriptionReady_.get(), worker_.doneEvent()};
    const DWORD start = GetTickCount();
    for (;;) {
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100
        // gives 512 ms.
        const DWORD waited = GetTickCount() - start;
        if (ended_ || waited >= kWelcomeWaitMs) break;
        if (WaitForMultipleObjects(2, events, FALSE, 0) != WAIT_TIMEOUT) break;
        const DWORD answer = MsgWaitForMultipleObjectsEx(2, events, kWelcomeWaitMs - waited,
                                                         QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        // With two events, index 2 means input. Any other answer goes round the loop, where the
        // checks at its top decide.
        if (answer == WAIT_OBJECT_0 + 2) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (!IsDialogMessageW(hwnd(), &msg)) {
                    TranslateMessage(&msg);
                    DispatchMessageW(&msg);
                }
            }
        }
    }
    // A download that failed before the page came has ended the dialog.
    if (ended_ || worker_.failed()) return;
    CWelcomeDialog welcome;
    welcome.changeFolder = changeFolderRequested;
    // Set only while the page runs: OnCommand then holds back the worker's end, and OnTimer leaves
    // the view alone.
    welcome_ = &welcome;
    const INT_PTR answer = welcome.DoModal(hwnd());
    welcome_ = nullptr;
    if (answer == IDOK) {
        changeFolderRequested = welcome.changeFolder;
        showView(View::kDownloading);
        // A download that finished behind the page is applied now; 0 means none did, as IDOK is 1
        // and IDCANCEL 2.
        if (pendingEnd_ != 0) endWith(pendingEnd_);
        return;
    }
    if (answer == kWelcomeAborted || worker_.failed()) {
        endWith(IDCANCEL);
        return;
    }
    if (answer != IDCANCEL) {
        // No page, so no answer: the download stops and the dialog fails; the
        // person cancelled nothing.
        LOG_ERROR("The welcome page could not be shown (result " << answer << ")");
        showView(View::kCancelling);
        worker_.cancel();
        waitDispatching(worker_.doneEvent(), INFINITE);
        endWith(IDCANCEL);
        return;
    }
    // Cancel confirmed on the page (it recorded the decline).
    cancelled_ = true;
    cancelDownload();
    // 0 sets a declined installation apart from the IDCANCEL of a failed or cancelled download.
    endWith(0);
}

bool CDownloadDialog::OnCommand(WORD id, WORD code, HWND control) {
    (void)code;
    (void)control;
    if (id != IDOK && id != IDCANCEL) return false;
    // Commands still queued after the end are swallowed, so the dialog ends once.
    if (ended_) return true;
    if (workerEnded_) {
        if (welcome_ != nullptr) {
            // The page stays until the user answers it; a failure closes it.
            pendingEnd_ = id;
            if (id == IDCANCEL && welcome_->hwnd() != nullptr) {
                EndDialog(welcome_->hwnd(), kWelcomeAborted);
            }
            return true;
        }
        endWith(id);
        return true;
    }
    // Enter has no meaning here; Esc and the close box cancel.
    if (id == IDOK || welcome_ != nullptr) return true;
    if (!ConfirmCancel(hwnd())) return true;
    // A cancelled download is reported as one (882); only the welcome page's
    // Cancel declines the installation and holds the ping back.
    cancelled_ = true;
    cancelDownload();
    endWith(IDCANCEL);
    return true;
}

void CDownloadDialog::cancelDownload() {
    showView(View::kCancelling);
    worker_.cancel();
    waitDispatching(worker_.doneEvent(), INFINITE);
    const int jobError = worker_.jobError();
    // An error already recorded is kept; the cancel code is set only when the job reports none or
    // its own cancellation.
    if (worker_.errorCode() == 0 && (jobError == DownloadJob::kCancelled || jobError == 0)) {
        worker_.setErrorCode(kUserCancelled);
    }
}

bool CDownloadDialog::waitDispatching(HANDLE event, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD waited = GetTickCount() - start;
        // The zero case keeps the subtraction from wrapping: of 1000 ms, 400 waited leaves 600,
        // and 1200 waited leaves 0.
        const DWORD left = timeoutMs == INFINITE ? INFINITE
                           : waited >= timeoutMs ? 0
                                                 : timeoutMs - waited;
        const DWORD answer =
            MsgWaitForMultipleObjectsEx(1, &event, left, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (answer == WAIT_OBJECT_0) return true;
        // With one event, index 1 means input; a time-out or a failed wait returns false.
        if (answer != WAIT_OBJECT_0 + 1) return false;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

// The flag is set before End so that the loop in showWelcome and later commands see that the
// dialog is over.
void CDownloadDialog::endWith(INT_PTR result) {
    ended_ = true;
    End(result);
}

void CDownloadDialog::OnTimer(UINT_PTR id) {
    if (id != kTimerId) return;
    long long bytesDone = 0;
    long long total = 0;
    {
        // The lock covers just the copy, so the worker is not held up by the window updates below.
        std::lock_guard<std::mutex> lock(counters_);
        bytesDone = bytesDone_;
        total = total_;
    }
    const double elapsed = (GetTickCount() - startTick_) / 1000.0;
    const wizard::Estimate estimate = wizard::estimateRemaining(elapsed, bytesDone, total);
    if (!estimate.shown) return;
    if (welcome_ == nullptr && !ended_) showView(View::kDownloading);
    std::wstring text;
    // Each text gets as many numbers as its case passes: three with hours, two with minutes,
    // otherwise the seconds alone.
    switch (estimate.stringId) {
        case wizard::kEstimateHours:
        case wizard::kEstimateOneHour:
            text = FormatResourceText(estimate.stringId, estimate.hours, estimate.minutes,
                                      estimate.seconds);
            break;
        case wizard::kEstimateMinutes:
            text = FormatResourceText(estimate.stringId, estimate.minutes, estimate.seconds);
            break;
        default:
            text = FormatResourceText(estimate.stringId, estimate.seconds);
            break;
    }
    setItemText(IDC_DOWNLOAD_ESTIMATE, text);
    SendDlgItemMessageW(hwnd(), IDC_DOWNLOAD_PROGRESS, PBM_SETPOS,
                        static_cast<WPARAM>(estimate.position), 0);
}

HBRUSH CDownloadDialog::OnCtlColorStatic(HDC dc, HWND control) {
    if (GetDlgCtrlID(control) == IDC_DOWNLOAD_HOME_LINK) return look_.linkOnBackground(dc);
    return look_.onBackground(dc, FontKind::kNormal10);
}

void CDownloadDialog::OnDestroy() {
    // KillTimer needs the window handle, so it comes before the base class's handling.
    KillTimer(hwnd(), kTimerId);
    Dialog::OnDestroy();
}
