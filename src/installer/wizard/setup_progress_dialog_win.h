// CSetupProgressDialog is the progress dialog of the installation (dialog
// 4003): a modeless window whose bar follows the operation sequence that the
// installation publishes in shared memory. The window is the bar's updater
// (maximum 1000); its worker thread runs the sequence's reader. With two
// phases, a first sequence fills the lower half of the bar and a second one
// the upper half.
//
// The worker reaches the window only through ShowWindowAsync, asynchronous
// window positions and posted bar positions, so the installing thread, which
// owns the window, never waits for it and is never waited for.
#pragma once

#include <atomic>
#include <string>

#include "installer/wizard/dialog_win.h"
#include "installer/wizard/progress_picture_win.h"
#include "ipc/conditional.h"
#include "ipc/runnable.h"
#include "ipc/thread.h"
#include "progress/operation_sequence_win.h"
#include "progress/progress.h"

class CSetupProgressDialog : public wizard::Dialog,
                             public progress::ProgressUpdater,
                             public ipc::Runnable {
  public:
    static const int kMaximum = 1000;

    // Creates (or opens) the operation mailbox. `twoPhase`: 1 for two phases.
    explicit CSetupProgressDialog(int twoPhase);
    // Stops the worker (on the constructing thread).
    ~CSetupProgressDialog() override;

    // The updater: the bar's position, 0 to kMaximum.
    int getValue() override { return value_; }
    int getMaxValue() override { return kMaximum; }
    // Clamps to the maximum and posts the position to the bar; any thread.
    void setValue(int position) override;
    void complete() override {}

    // The worker: shows the window, runs the phases, hides the window.
    void run() override;

    // Hides the window (after the installation).
    void Hide();
    // Ends a running sequence and waits for the worker; empties the mailbox.
    // Only on the constructing thread. Safe to call more than once.
    void Stop();

  protected:
    BOOL OnInitDialog() override;
    // Run modally (the test switch), Esc and Enter close the dialog.
    bool OnCommand(WORD id, WORD code, HWND control) override;
    HBRUSH OnCtlColorStatic(HDC dc, HWND control) override;
    void OnDestroy() override;

  private:
    // Worker states.
    enum State { kNotStarted = 0, kRunning = 1, kStopping = 2, kFinished = 3 };

    // Knows the running sequence, so that Stop can end it.
    class Monitor : public progress::SequenceObserver {
      public:
        explicit Monitor(CSetupProgressDialog& dialog) : dialog_(dialog) {}
        void sequenceStarted(progress::OperationSequence& sequence) override;
        void sequenceEnded(progress::OperationSequence& sequence) override;

      private:
        CSetupProgressDialog& dialog_;
    };

    bool runPhase(progress::ProgressUpdater& target);
    void checkOnCtorThread() const;
    void drawPicture(HDC dc, HWND control);

    const ipc::Thread::Id ctorThread_;
    const bool twoPhase_;
    progress::OperationMailbox mailbox_;
    std::atomic<int> value_{0};
    std::atomic<HWND> bar_{nullptr};
    std::atomic<HWND> window_{nullptr};
    ipc::Conditional condition_;
    State state_ = kNotStarted;                       // under condition_
    progress::OperationSequence* running_ = nullptr;  // under condition_
    ipc::Thread::Id worker_ = ipc::Thread::kNoThread;
    Monitor monitor_{*this};
    wizard::ProgressPicture picture_;
};
