// UIThread is a handle on the one UI thread of the process. Every window of the
// HTML user interface, and the web browser control inside it, is created, used
// and destroyed on that thread; other threads hand it actions and wait until
// each has run. The handles share one process-wide, reference-counted ThreadImpl
// that starts the thread on the first action and closes and joins it when the
// last handle goes.
#pragma once

#include "foundation/win.h"
#include "ipc/runnable.h"

namespace ui {

// Offered to the focused window and each of its ancestors for every keyboard and
// mouse message taken from the UI thread's queue; lParam points to the MSG. A
// non-zero reply consumes the message.
const UINT WM_UI_PRETRANSLATE = WM_USER + 1;
// Sent to the control window; wParam points to the ipc::Runnable to run. The
// result is 1 when the action ran and 0 when it threw.
const UINT WM_UI_EXECUTE = WM_USER + 2;

class UIThread {
  public:
    class ThreadImpl;

    // Acquires the process-wide instance (made when none exists); does not start the thread.
    UIThread();
    // Releases the instance; the last release closes the thread's control window
    // and joins the thread before it returns.
    ~UIThread();
    UIThread(const UIThread&) = delete;
    UIThread& operator=(const UIThread&) = delete;

    // Runs `action` on the UI thread and returns once it has run; the action's
    // results travel back in the action object. Callable from any thread; on the
    // UI thread itself the action runs at once. Throws std::logic_error "NULL
    // action" for a null action, std::runtime_error "action failed" when the
    // action threw (its error is logged) and "UI thread failire" when the thread
    // could not start.
    void execute(ipc::Runnable* action);

    // The UI thread's id, or 0 while it has not started (tests).
    static DWORD threadId();

  private:
    ThreadImpl* impl;
};

}  // namespace ui
