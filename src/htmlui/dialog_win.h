// Dialog turns a page into a modal step of a native flow: a thread calls run,
// which loads and shows the page in the dialog's BrowserWindow and blocks until
// the page ("next", "back", "cancel") or the user closing the window ends the
// dialog with a result code. The handler operations run on the UI thread.
// The removal pages are dialogs derived from it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "htmlui/browser_window_win.h"
#include "htmlui/page_config.h"
#include "htmlui/window_handler_win.h"
#include "ipc/conditional.h"
#include "platform/scoped_handle_win.h"

namespace ui {

class Dialog : public WindowHandler {
  public:
    // Result codes of run.
    enum Result { kClosed = 1, kNext = 2, kBack = 3, kLink = 4 };

    // The page `pageName` under config.baseUrl, or under the program's resources
    // when that is empty; no window yet.
    Dialog(const std::string& pageName, const PageConfig& config);
    // Destroys the window (and, with the last user, the UI thread).
    ~Dialog() override;

    // How long show waits for the page to load before it gives up.
    static const DWORD kLoadBoundMs = 30000;

    // Any thread but the UI thread: loads and shows the page, waits until the
    // dialog ends, hides the window and returns the result code. A failed load
    // throws the UI thread's "action failed"; a page that reports a failure, or
    // no load completion within the load bound, throws std::runtime_error.
    int run();
    // Ends run with `code`.
    void endDialog(int code);
    // For a host that plays the browser's part itself (no page is loaded):
    // forgets the last result, as run does when it starts.
    void resetResult();
    // Whether the dialog was ended since run (or resetResult) began; `code` is its result.
    bool hasEnded(int& code);

    const std::string& getUrl() const { return url; }
    // Replaces kLoadBoundMs for this dialog (tests).
    void setLoadBound(DWORD milliseconds) { loadBoundMs = milliseconds; }
    BrowserWindow& getWindow() { return *window; }

    // WindowHandler
    std::string getLocale() override;
    void onClose() override;
    void onLoadComplete() override;
    void onEvent(const std::string& name, const std::vector<std::string>& args) override;
    void setWindowProp(const std::string& name, const std::vector<std::string>& args) override;
    // The navigation failed: a waiting show gives up instead of waiting for a
    // page that will not come.
    void onNavigateError(VARIANT& status) override;
    // The page is gone: the next show loads it again.
    virtual void onUnload();

  protected:
    void show();
    void hide();
    // The page will not load as it should (a navigation error): a waiting show
    // throws instead of waiting on. False when the page was not loading.
    bool failLoad();
    // The page cannot work (a failed call of its script): as failLoad while it
    // loads; a page already shown (loaded again for another run) ends that run,
    // which throws instead of waiting for a person who cannot go on.
    void failPage();

  private:
    void applyCloseButton();

    std::unique_ptr<BrowserWindow> window;
    std::string url;
    std::string locale;
    ipc::Conditional resultCond;
    int result = 0;
    bool ended = false;       // endDialog was called since run began
    bool pageFailed = false;  // failPage ended the run
    ipc::Conditional stateCond;
    int pageState = 0;  // 0 not loaded, 1 loading, 2 loaded
    bool loadFailed = false;
    // Set whenever the page leaves the loading state: what show waits for, bounded.
    UniqueHandle loadSettled;
    DWORD loadBoundMs = kLoadBoundMs;
    int closeButtonFlags = 1;
};

}  // namespace ui
