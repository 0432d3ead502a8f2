/*
 * Shows an error message with two buttons and a help address, a static control made to work as a
 * link. OnInitDialog fills in the texts and subclasses the address with AddressKeys, which turns
 * Enter and Space into the same STN_CLICKED command that the mouse causes. OnCommand then opens
 * the address and leaves the dialog up; only IDOK and IDCANCEL end it. The caller sets messageId
 * before showing the dialog, since it is read once at the start.
 */
#include "installer/wizard/error_help_dialog_win.h"

#include <commctrl.h>

#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "platform/browsers_win.h"
#include "resources/resource_ids.h"

using wizard::FontKind;

namespace {

HBRUSH whiteBrush() { return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)); }

bool opensLink(WPARAM key) { return key == VK_RETURN || key == VK_SPACE; }

// The help address is a static text that the mouse opens; with this it is a
// tab stop too, shows the focus, and Enter or Space opens it as a click does.
LRESULT CALLBACK AddressKeys(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                             DWORD_PTR data) {
    (void)data;
    switch (message) {
        case WM_GETDLGCODE: {
            const MSG* key = reinterpret_cast<const MSG*>(lParam);
            LRESULT code = DefSubclassProc(window, message, wParam, lParam);
            // The dialog manager asks with the pending key in lParam, or with null for a general
            // query. Claiming the message keeps Enter from pressing the default button; Tab and
            // the other keys still move the focus.
            if (key != nullptr && key->message == WM_KEYDOWN && opensLink(key->wParam)) {
                code |= DLGC_WANTMESSAGE;
            }
            return code;
        }
        case WM_KEYDOWN:
            // Bit 30 marks a repeat, so a held key opens the browser once.
            if (opensLink(wParam) && (lParam & (1L << 30)) == 0) {
                SendMessageW(GetParent(window), WM_COMMAND,
                             MAKEWPARAM(GetDlgCtrlID(window), STN_CLICKED),
                             reinterpret_cast<LPARAM>(window));
                return 0;
            }
            break;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // Repaints the address so that the focus rectangle appears or goes away.
            InvalidateRect(window, nullptr, TRUE);
            break;
        case WM_PAINT: {
            // The control paints its text first, since its background would otherwise cover the
            // rectangle. Its own painting has finished by then, so a separate DC from GetDC is
            // used.
            const LRESULT painted = DefSubclassProc(window, message, wParam, lParam);
            if (GetFocus() == window) {
                RECT area = {};
                GetClientRect(window, &area);
                const HDC dc = GetDC(window);
                DrawFocusRect(dc, &area);
                ReleaseDC(window, dc);
            }
            return painted;
        }
        case WM_NCDESTROY:
            RemoveWindowSubclass(window, AddressKeys, id);
            break;
        default:
            break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace

CErrorHelpDialog::CErrorHelpDialog() : Dialog(IDD_ERROR_HELP) {}

BOOL CErrorHelpDialog::OnInitDialog() {
    setItemText(IDC_ERROR_HELP_MESSAGE, wizard::loadText(messageId));
    setItemText(IDC_ERROR_HELP_ADDRESS, wizard::loadText(IDS_DOWNLOAD_HELP_URL));
    const HWND address = item(IDC_ERROR_HELP_ADDRESS);
    // Without SS_NOTIFY a static control sends no STN_CLICKED; WS_TABSTOP lets Tab reach it.
    SetWindowLongPtrW(address, GWL_STYLE,
                      GetWindowLongPtrW(address, GWL_STYLE) | SS_NOTIFY | WS_TABSTOP);
    SetWindowSubclass(address, AddressKeys, 1, 0);
    look_.setFont(IDOK, FontKind::kSmall8);
    look_.setFont(IDCANCEL, FontKind::kSmall8);
    look_.setFont(IDC_ERROR_HELP_MESSAGE, FontKind::kSmall8);
    look_.setFont(IDC_ERROR_HELP_ADDRESS, FontKind::kUnderlined8);
    // Retry keeps the first focus; the address is the next tab stop after Cancel.
    SetFocus(item(IDOK));
    wizard::bringToFront(hwnd(), IDOK);
    // FALSE keeps the focus just set; TRUE would let the dialog manager choose it.
    return FALSE;
}

void CErrorHelpDialog::OnLayout() {
    const wizard::ColumnEntry column[] = {
        {IDC_ERROR_HELP_MESSAGE, 0},
        {IDC_ERROR_HELP_ADDRESS, wizard::kParagraphGap},
    };
    wizard::stackColumn(hwnd(), column);
}

bool CErrorHelpDialog::OnCommand(WORD id, WORD code, HWND control) {
    (void)control;
    switch (id) {
        case IDOK:
            End(IDOK);
            return true;
        // Escape and the close box arrive here as well, because the dialog manager turns both into
        // IDCANCEL.
        case IDCANCEL:
            End(IDCANCEL);
            return true;
        case IDC_ERROR_HELP_ADDRESS:
            // With SS_NOTIFY the address also reports other events, such as a double click; they
            // count as handled but open nothing.
            if (code == STN_CLICKED) {
                const std::string url = tstrings::toUtf8(wizard::loadText(IDS_DOWNLOAD_HELP_URL));
                LOG_INFO("Opening the link " << url);
                browsers::launchDefault(url);
            }
            return true;
        default:
            return false;
    }
}

HBRUSH CErrorHelpDialog::OnCtlColorStatic(HDC dc, HWND control) {
    switch (GetDlgCtrlID(control)) {
        case IDC_ERROR_HELP_MESSAGE:
            return look_.onWhite(dc, FontKind::kSmall8);
        case IDC_ERROR_HELP_ADDRESS:
            // Blue as every other link of the product, not the alarm red.
            SetTextColor(dc, wizard::kLinkColour);
            SetBkMode(dc, TRANSPARENT);
            // The null brush paints nothing, so the white of the dialog shows behind the
            // transparent text.
            return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
        default:
            return whiteBrush();
    }
}

HBRUSH CErrorHelpDialog::OnCtlColorDlg(HDC dc) {
    (void)dc;
    return whiteBrush();
}

bool CErrorHelpDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
    (void)lParam;
    if (message != WM_SETCURSOR) return false;
    // wParam is the window under the pointer, which may be a child of the dialog.
    const bool overAddress = reinterpret_cast<HWND>(wParam) == item(IDC_ERROR_HELP_ADDRESS);
    SetCursor(LoadCursorA(nullptr, overAddress ? IDC_HAND : IDC_ARROW));
    // A TRUE answer stops further handling of the message, which would put the class cursor back.
    SetWindowLongPtrW(hwnd(), DWLP_MSGRESULT, TRUE);
    result = TRUE;
    return true;
}
