#include "installer/wizard/error_help_dialog_win.h"

#include "foundation/tstrings.h"
#include "platform/browsers_win.h"
#include "resources/resource_ids.h"

using wizard::FontKind;

namespace {

const COLORREF kAddressColour = RGB(255, 0, 0);

HBRUSH whiteBrush() { return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)); }

}  // namespace

CErrorHelpDialog::CErrorHelpDialog() : Dialog(IDD_ERROR_HELP) {}

BOOL CErrorHelpDialog::OnInitDialog() {
    setItemText(IDC_ERROR_HELP_MESSAGE, wizard::loadText(messageId));
    setItemText(IDC_ERROR_HELP_ADDRESS, wizard::loadText(IDS_DOWNLOAD_HELP_URL));
    const HWND address = item(IDC_ERROR_HELP_ADDRESS);
    SetWindowLongPtrW(address, GWL_STYLE, GetWindowLongPtrW(address, GWL_STYLE) | SS_NOTIFY);
    look_.setFont(IDOK, FontKind::kSmall8);
    look_.setFont(IDCANCEL, FontKind::kSmall8);
    look_.setFont(IDC_ERROR_HELP_MESSAGE, FontKind::kSmall8);
    look_.setFont(IDC_ERROR_HELP_ADDRESS, FontKind::kUnderlined8);
    wizard::bringToFront(hwnd(), IDOK);
    return TRUE;
}

bool CErrorHelpDialog::OnCommand(WORD id, WORD code, HWND control) {
    (void)control;
    switch (id) {
        case IDOK:
            End(IDOK);
            return true;
        case IDCANCEL:
            End(IDCANCEL);
            return true;
        case IDC_ERROR_HELP_ADDRESS:
            if (code == STN_CLICKED) {
                browsers::launchDefault(tstrings::toUtf8(wizard::loadText(IDS_DOWNLOAD_HELP_URL)));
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
            SetTextColor(dc, kAddressColour);
            SetBkMode(dc, TRANSPARENT);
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
    const bool overAddress = reinterpret_cast<HWND>(wParam) == item(IDC_ERROR_HELP_ADDRESS);
    SetCursor(LoadCursorA(nullptr, overAddress ? IDC_HAND : IDC_ARROW));
    SetWindowLongPtrW(hwnd(), DWLP_MSGRESULT, TRUE);
    result = TRUE;
    return true;
}
