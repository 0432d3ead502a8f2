/*
 * Runs a page as a blocking step of a native flow. run calls show, which starts the load and waits
 * on loadSettled, then sleeps on resultCond until endDialog or failPage sets ended, and finally
 * hides the window. The page's events come in through the handler methods while the calling thread
 * waits. Two locks split the state: resultCond's mutex guards result, ended and pageFailed, and
 * stateCond's guards pageState and loadFailed. pageState becomes 1 in show and 2 in
 * onLoadComplete, and falls back to 0 on failure, timeout or unload.
 */
#include "htmlui/dialog_win.h"

#include <cstdlib>
#include <stdexcept>

#include "foundation/log_exception.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "htmlui/resource_url.h"
#include "platform/browsers_win.h"
#include "platform/locales.h"

namespace ui {

namespace {

PageConfig makeDefaultPageConfig() {
    PageConfig config;
    // Set first so that it survives when the lookup below throws. This function also runs during
    // static initialisation, where an escaping exception would end the program.
    config.locale = "en";
    try {
        config.locale = Locale::getPreferred().getName();
    } catch (const std::exception& e) {
        // The pages still show, in English.
        logException(e, TDS_HERE);
    }
    return config;
}

// Binding this reference builds the configuration during static initialisation and not at the
// first dialog. The function-local static keeps that correct if another initialiser asks for it
// earlier.
const PageConfig& initialPageConfig = defaultPageConfig();

}  // namespace

const PageConfig& defaultPageConfig() {
    static const PageConfig config = makeDefaultPageConfig();
    return config;
}

std::string WindowHandler::getLocale() { return defaultPageConfig().locale; }

// Base and page name are joined without a separator, so baseUrl must bring its own. The event is
// manual-reset and starts unset: once signalled it stays so until show resets it.
Dialog::Dialog(const std::string& pageName, const PageConfig& config)
    : window(new BrowserWindow()),
      url((config.baseUrl.empty() ? resourceBaseUrl() : config.baseUrl) + pageName),
      locale(config.locale),
      loadSettled(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (!loadSettled) {
        throw std::runtime_error("CreateEvent failed");
    }
}

Dialog::~Dialog() {}

void Dialog::resetResult() {
    ipc::Mutex::Lock lock(resultCond.getMutex());
    result = 0;
    ended = false;
    pageFailed = false;
}

bool Dialog::hasEnded(int& code) {
    ipc::Mutex::Lock lock(resultCond.getMutex());
    // Code and flag are read under one lock so that they belong together; code is written even
    // when the dialog has not ended.
    code = result;
    return ended;
}

int Dialog::run() {
    // Must come before show: a leftover ended would finish this run at once, and clearing it later
    // would lose an endDialog made during the load.
    resetResult();
    // resultCond is not held while the page loads: a "cancel" during the load
    // must not wait for a thread that waits for the load.
    show();
    int code = 0;
    bool failed = false;
    {
        ipc::Mutex::Lock lock(resultCond.getMutex());
        // The loop covers wake-ups without a result, and skips waiting when the dialog ended while
        // it was loading.
        while (!ended) {
            resultCond.wait(lock);
        }
        code = result;
        failed = pageFailed;
    }
    // Called after the lock is released, because ShowWindow needs the UI thread, which may itself
    // be waiting for resultCond in endDialog.
    hide();
    if (failed) {
        throw std::runtime_error("page failed");
    }
    return code;
}

void Dialog::endDialog(int code) {
    ipc::Mutex::Lock lock(resultCond.getMutex());
    // The last call before run reads the result wins.
    result = code;
    ended = true;
    resultCond.notifyAll();
}

void Dialog::applyCloseButton() { window->enableCloseButton((closeButtonFlags & 1) != 0); }

void Dialog::show() {
    bool loading = false;
    {
        ipc::Mutex::Lock lock(stateCond.getMutex());
        // A page that is already loaded is navigated again below, but loading stays false and its
        // window is shown without waiting.
        if (pageState != 2) {
            applyCloseButton();
            pageState = 1;
            // Reset before load is called, or a completion that arrives during the call would be
            // wiped out and show would wait for the full bound.
            ResetEvent(loadSettled.get());
        }
        loading = pageState == 1;
        loadFailed = false;
    }
    // stateCond is free here because load depends on the UI thread, where onLoadComplete and
    // failLoad take that lock.
    window->load(url, this);
    if (loading) {
        // Whatever the page does, the caller gets control back: a page that
        // never reports its load must not hold the flow that shows it.
        const DWORD waited = WaitForSingleObject(loadSettled.get(), loadBoundMs);
        ipc::Mutex::Lock lock(stateCond.getMutex());
        // The state decides, not the wait result: a load that completes just as the wait times out
        // still counts. Going back to 0 makes the next show wait for a fresh load.
        if (pageState == 1) {
            pageState = 0;
            LOG_ERROR(tstrings::format("%s did not load within %lu ms (wait result %lu)",
                                       url.c_str(), static_cast<unsigned long>(loadBoundMs),
                                       static_cast<unsigned long>(waited)));
            throw std::runtime_error("page load timed out");
        }
        // The event is also set by success, so this flag tells a failed load apart.
        if (loadFailed) {
            throw std::runtime_error("page load failed");
        }
    }
    if (window->getHwnd() != nullptr) {
        ShowWindow(window->getHwnd(), SW_SHOW);
    }
}

void Dialog::hide() {
    ipc::Mutex::Lock lock(stateCond.getMutex());
    if (window->getHwnd() != nullptr) {
        ShowWindow(window->getHwnd(), SW_HIDE);
    }
}

std::string Dialog::getLocale() { return locale; }

void Dialog::onLoadComplete() {
    LOG_TRACE("Dialog::onLoadComplete())");
    {
        ipc::Mutex::Lock lock(stateCond.getMutex());
        // State and event change under one lock, so a woken show finds 2 here and not 1.
        pageState = 2;
        stateCond.notifyAll();
        SetEvent(loadSettled.get());
    }
    window->center();
}

bool Dialog::failLoad() {
    ipc::Mutex::Lock lock(stateCond.getMutex());
    // Lets one failure through per load: a repeated error, or one after the page has loaded or
    // timed out, changes nothing and returns false.
    if (pageState != 1) {
        return false;
    }
    pageState = 0;
    loadFailed = true;
    stateCond.notifyAll();
    SetEvent(loadSettled.get());
    return true;
}

void Dialog::failPage() {
    // While the page loads, the waiting show reports the failure. Otherwise the run is ended:
    // pageFailed makes run throw, so kClosed is seen only through hasEnded. failLoad has released
    // stateCond by then, so the two locks are not held together here.
    if (failLoad()) {
        return;
    }
    ipc::Mutex::Lock lock(resultCond.getMutex());
    result = kClosed;
    ended = true;
    pageFailed = true;
    resultCond.notifyAll();
}

void Dialog::onNavigateError(VARIANT&) { failLoad(); }

void Dialog::onUnload() {
    LOG_TRACE("Dialog::onUnload())");
    ipc::Mutex::Lock lock(stateCond.getMutex());
    pageState = 0;
    stateCond.notifyAll();
    // Wakes a show that is still waiting when the page goes away.
    SetEvent(loadSettled.get());
}

void Dialog::onClose() {
    LOG_TRACE("Dialog::onClose())");
    endDialog(kClosed);
}

void Dialog::onEvent(const std::string& name, const std::vector<std::string>& args) {
    LOG_TRACE("Dialog::onEvent(" << name << ")");
    if (name == "cancel") {
        if (window->getHwnd() != nullptr) {
            // Takes the same path as the caption's close button: wndProc passes WM_CLOSE to
            // onClose, which ends the dialog with kClosed.
            SendMessageW(window->getHwnd(), WM_CLOSE, 0, 0);
        } else {
            onClose();  // no window to close: end as its close would
        }
    } else if (name == "next") {
        endDialog(kNext);
    } else if (name == "back") {
        endDialog(kBack);
    } else if (name == "a") {
        if (args.empty()) {
            throw std::runtime_error("no parameter at the given position");
        }
        // Only a web address goes to the user's browser: a page must not start
        // programs or open files through it.
        if (!isOpenableLink(args[0])) {
            LOG_WARNING("Link not opened, not a web address: " << args[0]);
            return;
        }
        browsers::launchDefault(args[0]);
    }
}

void Dialog::setWindowProp(const std::string& name, const std::vector<std::string>& args) {
    HWND hwnd = window->getHwnd();
    if (name == "title") {
        if (args.size() != 1) {
            LOG_ERROR("setWindowProp(Title): requires 1 params");
            return;
        }
        LOG_INFO(tstrings::format("setWindowProp(Title): %s", args[0].c_str()));
        if (hwnd != nullptr) {
            SetWindowTextW(hwnd, tstrings::toUtf16(args[0]).c_str());
        }
    } else if (name == "size") {
        if (args.size() != 2) {
            LOG_ERROR("setWindowProp(Size): requires 2 params");
            return;
        }
        // atoi gives 0 for text that is not a number. The values are the outer size, frame and
        // caption included, unlike the default size, which describes the client area.
        const int width = std::atoi(args[0].c_str());
        const int height = std::atoi(args[1].c_str());
        LOG_INFO(tstrings::format("setWindowProp(Size): %d x %d", width, height));
        if (hwnd != nullptr) {
            SetWindowPos(hwnd, nullptr, 0, 0, width, height,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOOWNERZORDER);
        }
    } else if (name == "closeButton") {
        if (args.size() != 1) {
            LOG_ERROR("setWindowProp(closeButton): requires 1 params");
            return;
        }
        const int v = std::atoi(args[0].c_str());
        if (v != 0) {
            // Kept in the flags so that show can apply it again before the next load;
            // applyCloseButton reads bit 0, so clearing it greys the button.
            closeButtonFlags |= 1;
        } else {
            closeButtonFlags &= ~1;
        }
        LOG_INFO(tstrings::format("setWindowProp(closeButton): %d", v));
        applyCloseButton();
    } else {
        LOG_ERROR(tstrings::format("setWindowProp: unexpected prop: '%s'", name.c_str()));
    }
}

}  // namespace ui
