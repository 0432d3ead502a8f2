/*
 * Shows installation progress from a worker thread while the thread that owns the window goes on
 * with its work. OnInitDialog stores the window handles and starts the worker; run() then plays
 * one or two operation sequences, whose positions come back through setValue and are posted to the
 * bar. Monitor records the sequence in progress in running_, which is how Stop finds it. state_
 * and running_ are shared between the threads and guarded by the mutex of condition_. Stop has to
 * finish before the window or the object goes away, so both OnDestroy and the destructor call it.
 */
#include "installer/wizard/setup_progress_dialog_win.h"

#include <commctrl.h>

#include <exception>

#include "foundation/log_exception.h"
#include "foundation/logger.h"
#include "foundation/tds_error.h"
#include "installer/wizard/progress_picture_win.h"
#include "platform/resources_win.h"
#include "platform/sys_info.h"
#include "progress/check.h"
#include "progress/progress_updater_filter.h"
#include "resources/resource_ids.h"

using wizard::FontKind;

namespace {

const unsigned kTimerPeriodMs = 100;
const unsigned kPollIntervalMs = 100;

}  // namespace

void CSetupProgressDialog::checkOnCtorThread() const {
    if (ipc::Thread::getCurrent().getId() != ctorThread_) {
        progress::checkFailed("ipc::Thread::getCurrent() == ctorThread", __FILE__, __LINE__);
    }
}

// The constructing thread's id is kept for checkOnCtorThread. A twoPhase value other than 1, such
// as 0 or 2, gives a single phase.
CSetupProgressDialog::CSetupProgressDialog(int twoPhase)
    : Dialog(IDD_SETUP_PROGRESS),
      ctorThread_(ipc::Thread::getCurrent().getId()),
      twoPhase_(twoPhase == 1),
      mailbox_(progress::OperationMailbox::create(progress::kOperationSequenceSharedMemory)),
      picture_(wizard::acceptedPromoPicture(), IDB_PROGRESS_PICTURE) {}

// An exception leaving a destructor would terminate the program, so Stop runs inside guarded.
CSetupProgressDialog::~CSetupProgressDialog() {
    guarded(TDS_CATCH_SITE, [&] { Stop(); });
}

void CSetupProgressDialog::setValue(int position) {
    // Caps the position at the top: 1200 is stored as 1000.
    value_ = position < kMaximum ? position : kMaximum;
    // The handle is read once, so the test and the post use the same value even if OnDestroy
    // clears bar_ in between. Posting does not wait for the owning thread, which may itself be
    // waiting for the worker in Stop.
    const HWND bar = bar_;
    if (bar != nullptr) PostMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(value_.load()), 0);
}

BOOL CSetupProgressDialog::OnInitDialog() {
    checkOnCtorThread();
    bar_ = item(IDC_PROGRESS_BAR);
    window_ = hwnd();
    wizard::colourProgressBar(hwnd(), IDC_PROGRESS_BAR);
    // Without this the bar would keep its default range of 0 to 100 and look full at a tenth of
    // kMaximum.
    SendDlgItemMessageW(hwnd(), IDC_PROGRESS_BAR, PBM_SETRANGE, 0, MAKELPARAM(0, kMaximum));
    wizard::disableCloseAndMaximize(hwnd());
    look_.setFont(IDC_PROGRESS_STATUS, FontKind::kSmall8);
    ShowWindow(hwnd(), SW_HIDE);
    {
        ipc::Mutex::Lock lock(condition_.getMutex());
        // Set before the thread starts. Otherwise Stop could still see kNotStarted and return
        // without joining, or a quick worker's kFinished could be overwritten.
        state_ = kRunning;
    }
    worker_ = ipc::Thread::start(this, false);
    return TRUE;
}

bool CSetupProgressDialog::OnCommand(WORD id, WORD code, HWND control) {
    (void)code;
    (void)control;
    // When the dialog is modeless, Enter and Esc are left unhandled and do not close it.
    if (!isModal() || (id != IDOK && id != IDCANCEL)) return false;
    End(id);
    return true;
}

void CSetupProgressDialog::run() {
    const bool ran = guarded(TDS_CATCH_SITE, false, [&] {
        const HWND window = window_;
        if (window != nullptr) {
            ShowWindowAsync(window, SW_SHOW);
            // SWP_ASYNCWINDOWPOS posts the request to the owning thread instead of blocking the
            // worker on it. Going topmost and straight back raises the window above the others
            // without pinning it there.
            const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_ASYNCWINDOWPOS;
            SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, flags);
            SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, flags);
        }
        if (twoPhase_) {
            // With kMaximum at 1000 the filters get 0 and 500, then 500 and 500. Subtracting for
            // the second size keeps the sum at kMaximum even if that were odd.
            progress::ProgressUpdaterFilter first(*this, 0, kMaximum / 2);
            progress::ProgressUpdaterFilter second(*this, kMaximum / 2, kMaximum - kMaximum / 2);
            if (runPhase(first)) runPhase(second);
        } else {
            runPhase(*this);
        }
        return true;
    });
    if (!ran) LOG_ERROR("CSetupProgressDialog::run");
    const HWND window = window_;
    if (window != nullptr) ShowWindowAsync(window, SW_HIDE);
    // Lies outside the guarded block, so the state becomes kFinished even when a phase failed.
    ipc::Mutex::Lock lock(condition_.getMutex());
    state_ = kFinished;
    condition_.notifyAll();
}

// One phase; false when the dialog asked the worker to stop.
bool CSetupProgressDialog::runPhase(progress::ProgressUpdater& target) {
    {
        // Catches a stop that arrived before this phase began. The inner scope releases the mutex
        // before the sequence runs, because Stop needs it to request an end.
        ipc::Mutex::Lock lock(condition_.getMutex());
        if (state_ == kStopping) return false;
    }
    progress::OperationSequence sequence(progress::operationChunks(), kTimerPeriodMs,
                                         kPollIntervalMs, mailbox_, target, &monitor_);
    sequence.run();
    // The state is read again because a stop request may be what ended the sequence; the caller
    // then skips the second phase.
    ipc::Mutex::Lock lock(condition_.getMutex());
    return state_ != kStopping;
}

void CSetupProgressDialog::Monitor::sequenceStarted(progress::OperationSequence& sequence) {
    ipc::Mutex::Lock lock(dialog_.condition_.getMutex());
    // A stop that came before the sequence was known ends it at once.
    if (dialog_.state_ == kStopping) sequence.requestStop();
    // The sequence is a local of runPhase, so this pointer may be used only until sequenceEnded
    // clears it.
    dialog_.running_ = &sequence;
    dialog_.condition_.notifyAll();
}

void CSetupProgressDialog::Monitor::sequenceEnded(progress::OperationSequence& sequence) {
    ipc::Mutex::Lock lock(dialog_.condition_.getMutex());
    if (dialog_.running_ == &sequence) dialog_.running_ = nullptr;
    // Wakes Stop, which waits for running_ to become null.
    dialog_.condition_.notifyAll();
}

// Ends the worker in steps: mark the state, ask the current sequence to stop, wait until it is
// deregistered, empty the mailbox, then join. A second call finds no sequence and no worker, so it
// just writes the empty operation again and returns.
void CSetupProgressDialog::Stop() {
    checkOnCtorThread();
    {
        ipc::Mutex::Lock lock(condition_.getMutex());
        // OnInitDialog has not run, so there is no worker to join, and the mailbox is left
        // untouched.
        if (state_ == kNotStarted) return;
        if (state_ == kRunning) state_ = kStopping;
        if (running_ != nullptr) running_->requestStop();
        while (running_ != nullptr) condition_.wait(lock);
    }
    mailbox_.write(progress::Operation{0, progress::Operation::Invalid});
    if (worker_ != ipc::Thread::kNoThread) {
        // Joined without holding the mutex: run() locks it to set kFinished, so joining under the
        // lock would deadlock.
        ipc::Thread::join(worker_);
        worker_ = ipc::Thread::kNoThread;
    }
    ipc::Mutex::Lock lock(condition_.getMutex());
    state_ = kFinished;
}

void CSetupProgressDialog::Hide() {
    if (hwnd() != nullptr) ShowWindow(hwnd(), SW_HIDE);
}

void CSetupProgressDialog::OnDestroy() {
    // The worker must be gone before the handles are cleared and the base class finishes the
    // destruction.
    Stop();
    bar_ = nullptr;
    window_ = nullptr;
    Dialog::OnDestroy();
}

HBRUSH CSetupProgressDialog::OnCtlColorStatic(HDC dc, HWND control) {
    switch (GetDlgCtrlID(control)) {
        case IDC_PANEL:
            return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        case IDC_BANNER:
            return look_.paintBanner(dc, control);
        case IDC_PROGRESS_STATUS:
            SetBkMode(dc, TRANSPARENT);
            SelectObject(dc, look_.font(FontKind::kSmall8));
            return look_.background();
        case IDC_PROGRESS_PICTURE:
            // The picture is painted here, and the null brush keeps the control from erasing it
            // afterwards.
            drawPicture(dc, control);
            return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
        default:
            return look_.background();
    }
}

void CSetupProgressDialog::drawPicture(HDC dc, HWND control) {
    RECT area = {};
    GetClientRect(control, &area);
    // The panel shows wherever the picture does not reach.
    FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // Japanese pages leave room below the picture for their longer status line.
    const bool japanese = resourceLanguage() == 1041;
    picture_.draw(dc, area, japanese, look_.dpi());
}
