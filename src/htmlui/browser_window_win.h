// BrowserWindow is the top-level window that hosts one web browser control
// (BrowserControl). The window and its control live on the UI thread; load,
// destroy and execJScript may be called from any thread and hand their work to
// it. The window is created hidden by the first load and belongs to a dialog,
// which shows and hides it.
#pragma once

#include <string>

#include "foundation/win.h"
#include "htmlui/ui_thread_win.h"
#include "htmlui/variant_win.h"

namespace ui {

class BrowserControl;
class WindowHandler;

class BrowserWindow {
  public:
    // The wide window class name of every browser window.
    static const wchar_t kClassName[];

    // No window yet; acquires a handle on the UI thread.
    BrowserWindow();
    // Destroys the window when it exists, then releases the UI thread handle.
    virtual ~BrowserWindow();
    BrowserWindow(const BrowserWindow&) = delete;
    BrowserWindow& operator=(const BrowserWindow&) = delete;

    // UI thread: registers the class when needed and creates the hidden window
    // with its browser control; throws std::runtime_error "CreateWindow failed"
    // or "AdjustWindowRectEx error".
    HWND create();
    // Any thread: on the UI thread, creates the window when it does not exist and
    // navigates its control to `url` with `handler` receiving the page's events.
    // Failures arrive as "action failed".
    void load(const std::string& url, WindowHandler* handler);
    // Any thread: hides and destroys the window and its control on the UI thread.
    void destroy();
    // UI thread: detaches and destroys the browser control.
    void destroyControl();
    // Any thread: evaluates `script` in the page; throws std::logic_error
    // "browser control does not exist" without a control.
    Variant execJScript(const std::string& script);
    // Centres the window on the desktop.
    void center();
    // Enables or greys the close entry of the system menu; nothing without a window.
    void enableCloseButton(bool enabled);
    // The outer size of a window with this window's styles and client size `size`.
    SIZE clientSize2windowSize(SIZE size);

    HWND getHwnd() const { return hwnd; }
    BrowserControl* getBrowserControl() const { return browserControl; }

    // The default client size in pixels: 250 x 177 dialog units.
    static SIZE defaultClientSize();

  private:
    static LRESULT CALLBACK staticWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT wndProc(UINT message, WPARAM wParam, LPARAM lParam);

    HWND hwnd = nullptr;
    BrowserControl* browserControl = nullptr;
    UIThread uiThread;
};

}  // namespace ui
