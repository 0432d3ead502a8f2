/*
 * Exercises BrowserWindow with real windows and a real browser control: styles and sizes, closing,
 * a failing navigation, centring and teardown. Most tests create the window through load with an
 * address that has no page behind it, so they need a window and a control but no loaded page.
 * Results are read from the window itself, from a recording handler and from the log.
 */
#include "htmlui/browser_window_win.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "htmlui/browser_control_win.h"
#include "support/eventually_win.h"
#include "support/htmlui_win.h"
#include "support/log_tail.h"

namespace {

using htmluitest::onUiThread;

// A page address whose navigation fails at once: the test program carries no pages.
std::string missingPage() { return "res://tinstall-test-without-pages.exe/tekoscrub.html"; }

TEST(BrowserWindow, IsAHiddenCaptionWindowOfItsClassWithTheBrowserControlFillingIt) {
    // create has to run on the UI thread, unlike load, which goes there by itself; this handle
    // lets the test send it there.
    ui::UIThread thread;
    ui::BrowserWindow window;
    HWND hwnd = nullptr;
    onUiThread(thread, [&] { hwnd = window.create(); });
    ASSERT_NE(nullptr, hwnd);
    EXPECT_EQ(hwnd, window.getHwnd());
    ASSERT_NE(nullptr, window.getBrowserControl());

    wchar_t className[64] = {};
    GetClassNameW(hwnd, className, 64);
    EXPECT_STREQ(L"DovraUiDialog", className);
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    const LONG_PTR exStyle = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    // The mask also holds WS_THICKFRAME and WS_MAXIMIZEBOX, so equality proves that they are
    // absent as well as that the other styles are present.
    EXPECT_EQ(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
              style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_THICKFRAME | WS_MAXIMIZEBOX));
    EXPECT_FALSE(style & WS_VISIBLE);
    EXPECT_EQ(WS_EX_APPWINDOW | WS_EX_DLGMODALFRAME,
              exStyle & (WS_EX_APPWINDOW | WS_EX_DLGMODALFRAME));
    EXPECT_EQ(0, GetWindowTextLengthW(hwnd));
    EXPECT_EQ(nullptr, GetParent(hwnd));
    RECT outer;
    GetWindowRect(hwnd, &outer);
    EXPECT_EQ(100, outer.left);
    EXPECT_EQ(100, outer.top);

    // 250 x 177 dialog units; with the usual base units of 8 x 16 that is 500 x 354 pixels.
    RECT client;
    // A client rectangle starts at 0, 0, so right and bottom are its width and height.
    GetClientRect(hwnd, &client);
    const LONG units = GetDialogBaseUnits();
    EXPECT_EQ(MulDiv(250, LOWORD(units), 4), client.right);
    EXPECT_EQ(MulDiv(177, HIWORD(units), 8), client.bottom);
    // The literal pixel sizes hold for these base units only; on other systems just the computed
    // check above applies.
    if (LOWORD(units) == 8 && HIWORD(units) == 16) {
        EXPECT_EQ(500, client.right);
        EXPECT_EQ(354, client.bottom);
    }

    HWND object = nullptr;
    // The control lives on the UI thread, so it is asked for its window there. IsChild accepts a
    // descendant at any depth.
    onUiThread(thread, [&] { object = window.getBrowserControl()->getObjectWnd(); });
    ASSERT_NE(nullptr, object);
    EXPECT_TRUE(IsChild(hwnd, object)) << "the browser lives inside the window";
}

TEST(BrowserWindow, TheCloseButtonAsksTheHandlerAndLeavesTheWindowAlive) {
    // Declared before the window so that it is destroyed after it: the control may use the handler
    // until the window is gone.
    htmluitest::RecordingHandler handler;
    ui::BrowserWindow window;
    window.enableCloseButton(false);  // no window yet: no effect
    window.load(missingPage(), &handler);
    HWND hwnd = window.getHwnd();
    ASSERT_NE(nullptr, hwnd);

    // SendMessageW returns after the message is handled, so the count can be checked without
    // waiting. DefWindowProcW turns SC_CLOSE into a WM_CLOSE, which makes two closes in all.
    SendMessageW(hwnd, WM_CLOSE, 0, 0);
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(2, handler.closes);
    EXPECT_TRUE(IsWindow(hwnd));

    HMENU menu = GetSystemMenu(hwnd, FALSE);
    // The call made before the window existed was not remembered, so the new window's close entry
    // starts enabled.
    EXPECT_FALSE(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
    window.enableCloseButton(false);
    EXPECT_TRUE(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
    window.enableCloseButton(true);
    EXPECT_FALSE(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
}

TEST(BrowserWindow, ANavigationErrorIsReportedToTheHandler) {
    // Wine reports a res: address without such a resource as a navigation error
    // at once; no HTML engine is involved.
    testsupport::LogTail log;
    htmluitest::RecordingHandler handler;
    ui::BrowserWindow window;
    window.load(missingPage(), &handler);
    // The error may reach the handler after load has returned, so the test polls for it. ASSERT
    // stops here on failure, since the log checks below depend on the event.
    ASSERT_TRUE(testsupport::eventually([&] { return handler.navigateErrors > 0; }));
    EXPECT_TRUE(log.has("\tTRACE: OnBeforeNavigate: " + missingPage()));
    EXPECT_TRUE(log.has("\tERROR: DISPID_NAVIGATEERROR: "));
    EXPECT_EQ(0, handler.loads);
}

TEST(BrowserWindow, CentresOnTheDesktopAndDestroysFromAnyThread) {
    htmluitest::RecordingHandler handler;
    ui::BrowserWindow window;
    window.load(missingPage(), &handler);
    // Kept because destroy resets getHwnd to null, while IsWindow needs the old value.
    HWND hwnd = window.getHwnd();
    ASSERT_NE(nullptr, hwnd);

    window.center();
    RECT desktop;
    RECT win;
    GetWindowRect(GetDesktopWindow(), &desktop);
    GetWindowRect(hwnd, &win);
    // Same integer division as in center, so an odd remainder is rounded the same way on both
    // sides.
    EXPECT_EQ(desktop.left + ((desktop.right - desktop.left) - (win.right - win.left)) / 2,
              win.left);
    EXPECT_EQ(desktop.top + ((desktop.bottom - desktop.top) - (win.bottom - win.top)) / 2, win.top);

    testsupport::LogTail log;
    window.destroy();
    EXPECT_EQ(nullptr, window.getHwnd());
    EXPECT_EQ(nullptr, window.getBrowserControl());
    EXPECT_FALSE(IsWindow(hwnd));
    const std::string text = log.text();
    const char* const records[] = {
        ">>BrowserWindow::destroy",
        "  == BrowserWindow::destroy: hWnd != NULL => destroy",
        ">>BrowserWindow::destroyControl",
        "  == BrowserWindow::destroyControl: browserControl != NULL",
        "  == BrowserWindow::destroyControl: >>browserControl->destroy",
        ">>BrowserControl::destroy, ref=",
        "  == BrowserWindow::destroyControl: <<browserControl->destroy",
        "<<BrowserWindow::destroyControl",
        "<<BrowserWindow::destroy",
    };
    size_t at = 0;
    for (const char* record : records) {
        // Each search starts at the previous hit, so a record that appears only before it counts
        // as missing, while unrelated records may lie between. A missing record leaves the
        // position alone and the remaining ones are still checked.
        const size_t found = text.find(std::string("\tTRACE: ") + record, at);
        EXPECT_NE(std::string::npos, found) << record << " missing or out of order";
        if (found != std::string::npos) {
            at = found;
        }
    }
    try {
        // destroy has cleared the control pointer, so execJScript throws on this thread before any
        // script is run.
        window.execJScript("1");
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ("browser control does not exist", e.what());
    }
}

}  // namespace
