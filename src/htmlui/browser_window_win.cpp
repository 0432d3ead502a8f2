/*
 * Makes a fixed-size native window that hosts one browser control, and tears both down again. load
 * and destroy pack their work into small Runnable objects and pass them to uiThread.execute, so
 * window and control are made and destroyed on that thread. create hands this to CreateWindowExW;
 * staticWndProc stores it with the window during WM_CREATE and uses it to route later messages to
 * wndProc, which makes the control. hwnd and browserControl are the state that ties the steps
 * together: both are filled in while WM_CREATE is handled, and null means there is nothing to act
 * on.
 */
#include "htmlui/browser_window_win.h"

#include <stdexcept>

#include "foundation/error_text.h"
#include "foundation/log_exception.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "htmlui/browser_control_win.h"

namespace ui {

namespace {

// Without WS_THICKFRAME and WS_MAXIMIZEBOX the user cannot resize the window, and without
// WS_VISIBLE it starts hidden. Size calculation and creation must use the same two style values,
// or the client area comes out wrong.
const DWORD kStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
const DWORD kExStyle = WS_EX_APPWINDOW | WS_EX_DLGMODALFRAME;
const int kDefaultX = 100;
const int kDefaultY = 100;
const int kClientWidthDlu = 250;
const int kClientHeightDlu = 177;

}  // namespace

const wchar_t BrowserWindow::kClassName[] = L"DovraUiDialog";

BrowserWindow::BrowserWindow() {}

BrowserWindow::~BrowserWindow() {
    if (hwnd != nullptr) {
        // An exception leaving a destructor would end the program, hence guarded. The uiThread
        // member is still alive here because members are destroyed after this body.
        guarded(TDS_CATCH_SITE, [&] { destroy(); });
    }
}

SIZE BrowserWindow::defaultClientSize() {
    // The low word holds the horizontal base unit and the high word the vertical one. A dialog
    // unit is a quarter of the first and an eighth of the second: with 8 x 16, 250 * 8 / 4 = 500
    // and 177 * 16 / 8 = 354 pixels.
    const LONG units = GetDialogBaseUnits();
    SIZE size;
    size.cx = MulDiv(kClientWidthDlu, LOWORD(units), 4);
    size.cy = MulDiv(kClientHeightDlu, HIWORD(units), 8);
    return size;
}

SIZE BrowserWindow::clientSize2windowSize(SIZE size) {
    RECT rect = {0, 0, size.cx, size.cy};
    if (!AdjustWindowRectEx(&rect, kStyle, FALSE, kExStyle)) {
        LOG_ERROR(failedCallText("AdjustWindowRectEx", GetLastError()));
        throw std::runtime_error("AdjustWindowRectEx error");
    }
    // AdjustWindowRectEx moves left and top below zero to make room for the frame, so the outer
    // size is a difference and not just right and bottom.
    SIZE outer;
    outer.cx = rect.right - rect.left;
    outer.cy = rect.bottom - rect.top;
    return outer;
}

HWND BrowserWindow::create() {
    HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    // The lookup succeeds once an earlier window has registered the class, so registration is
    // skipped from then on.
    if (!GetClassInfoExW(module, kClassName, &wc)) {
        wc = WNDCLASSEXW{};
        wc.cbSize = sizeof(wc);
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = staticWndProc;
        wc.hInstance = module;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = kClassName;
        // A failed registration is only logged; if the class is really absent, CreateWindowExW
        // below fails too and that throws.
        if (!RegisterClassExW(&wc)) {
            LOG_ERROR(failedCallText("RegisterClass", GetLastError()));
        }
    }
    const SIZE outer = clientSize2windowSize(defaultClientSize());
    // WM_CREATE is handled before this call returns, so on success hwnd and browserControl are
    // already set.
    HWND created = CreateWindowExW(kExStyle, kClassName, L"", kStyle, kDefaultX, kDefaultY,
                                   outer.cx, outer.cy, nullptr, nullptr, module, this);
    if (created == nullptr) {
        LOG_ERROR(failedCallText("CreateWindow", GetLastError()));
        throw std::runtime_error("CreateWindow failed");
    }
    return created;
}

void BrowserWindow::load(const std::string& url, WindowHandler* handler) {
    class LoadAction : public ipc::Runnable {
      public:
        LoadAction(BrowserWindow& window, const std::string& url, WindowHandler* handler)
            : window(window), url(url), handler(handler) {}
        void run() override {
            if (window.hwnd == nullptr) {
                window.create();
            }
            if (window.browserControl == nullptr) {
                throw std::logic_error("browser control does not exist");
            }
            window.browserControl->openUrl(tstrings::toUtf16(url), handler);
        }

      private:
        BrowserWindow& window;
        std::string url;
        WindowHandler* handler;
    };
    // The action lives on this stack frame and refers to this window, so execute must not return
    // before run has finished.
    LoadAction action(*this, url, handler);
    uiThread.execute(&action);
}

void BrowserWindow::destroy() {
    class DestroyAction : public ipc::Runnable {
      public:
        explicit DestroyAction(BrowserWindow& window) : window(window) {}
        void run() override {
            // Tested again on the UI thread, since another destroy may have run after the caller's
            // test.
            if (window.hwnd == nullptr) {
                return;
            }
            ShowWindow(window.hwnd, SW_HIDE);
            // The control goes first, while its host window still exists. DestroyWindow then sends
            // WM_DESTROY, which calls destroyControl again and finds nothing left to do.
            window.destroyControl();
            DestroyWindow(window.hwnd);
            window.hwnd = nullptr;
        }

      private:
        BrowserWindow& window;
    };
    LOG_TRACE(">>BrowserWindow::destroy");
    if (hwnd != nullptr) {
        LOG_TRACE("  == BrowserWindow::destroy: hWnd != NULL => destroy");
        DestroyAction action(*this);
        uiThread.execute(&action);
    }
    LOG_TRACE("<<BrowserWindow::destroy");
}

void BrowserWindow::destroyControl() {
    LOG_TRACE(">>BrowserWindow::destroyControl");
    if (browserControl != nullptr) {
        LOG_TRACE("  == BrowserWindow::destroyControl: browserControl != NULL");
        BrowserControl* control = browserControl;
        // Cleared before the control is destroyed, so messages that arrive meanwhile, such as
        // WM_SIZE or WM_SETFOCUS, find no control.
        browserControl = nullptr;
        LOG_TRACE("  == BrowserWindow::destroyControl: >>browserControl->destroy");
        control->destroy();
        LOG_TRACE("  == BrowserWindow::destroyControl: <<browserControl->destroy");
    }
    LOG_TRACE("<<BrowserWindow::destroyControl");
}

Variant BrowserWindow::execJScript(const std::string& script) {
    BrowserControl* control = browserControl;
    if (control == nullptr) {
        throw std::logic_error("browser control does not exist");
    }
    return control->execJScript(script);
}

void BrowserWindow::center() {
    if (hwnd == nullptr) {
        return;
    }
    HWND parent = GetParent(hwnd);
    if (parent == nullptr) {
        parent = GetDesktopWindow();
    }
    RECT ref;
    RECT win;
    if (!GetWindowRect(parent, &ref) || !GetWindowRect(hwnd, &win)) {
        LOG_ERROR(failedCallText("GetWindowRect", GetLastError()));
        return;
    }
    // Half the spare space goes on each side: on a desktop 1920 wide starting at 0, a window 506
    // wide gets x = (1920 - 506) / 2 = 707. A window larger than the desktop gets a negative
    // offset.
    const int x = ref.left + ((ref.right - ref.left) - (win.right - win.left)) / 2;
    const int y = ref.top + ((ref.bottom - ref.top) - (win.bottom - win.top)) / 2;
    SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER);
}

void BrowserWindow::enableCloseButton(bool enabled) {
    if (hwnd == nullptr) {
        return;
    }
    // FALSE asks for this window's own modifiable copy of the system menu; TRUE would reset it.
    // Greying SC_CLOSE disables the caption's close button as well.
    HMENU menu = GetSystemMenu(hwnd, FALSE);
    if (menu != nullptr) {
        EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
    }
}

LRESULT CALLBACK BrowserWindow::staticWndProc(HWND hwnd, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
    BrowserWindow* self = nullptr;
    // Messages sent before WM_CREATE find no stored pointer and go to DefWindowProcW. hwnd is set
    // before wndProc runs because the control is created from this object there.
    if (message == WM_CREATE) {
        const CREATESTRUCTW* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        self = static_cast<BrowserWindow*>(create->lpCreateParams);
        self->hwnd = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<BrowserWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (self == nullptr) {
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    // An exception must not pass through the Windows code that calls this procedure; 0 is the
    // fallback result.
    return guarded(TDS_CATCH_SITE, static_cast<LRESULT>(0),
                   [&] { return self->wndProc(message, wParam, lParam); });
}

LRESULT BrowserWindow::wndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            // Caught here and not left to guarded, whose fallback 0 would tell Windows to keep a
            // window without a control. With -1 CreateWindowExW returns null and create throws.
            try {
                browserControl = BrowserControl::create(*this);
                return 0;
            } catch (const std::exception&) {
                hwnd = nullptr;  // logged by the factory; the window is not made
                return -1;
            }
        case WM_DESTROY:
            destroyControl();
            return 0;
        case WM_SIZE:
            // Minimising reports a client size of 0 x 0; taking SIZE_RESTORED alone keeps the
            // control's rectangle through it.
            if (wParam == SIZE_RESTORED && browserControl != nullptr) {
                RECT rect = {0, 0, LOWORD(lParam), HIWORD(lParam)};
                browserControl->setRect(rect);
            }
            return 0;
        case WM_SETFOCUS:
            if (browserControl != nullptr) {
                browserControl->setFocus();
            }
            return 0;
        case WM_CLOSE:
            // DefWindowProcW would destroy the window on WM_CLOSE, so it is not called: the
            // handler decides what closing means.
            if (browserControl != nullptr && browserControl->getHandler() != nullptr) {
                browserControl->getHandler()->onClose();
            }
            return 0;
        case WM_UI_PRETRANSLATE:
            if (browserControl != nullptr) {
                // lParam carries a MSG pointer that must stay valid until this returns; 1 reports
                // the message as handled.
                return browserControl->translateAccelerator(reinterpret_cast<MSG*>(lParam)) ? 1 : 0;
            }
            return 0;
        default:
            return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

}  // namespace ui
