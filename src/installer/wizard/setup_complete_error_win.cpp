/*
 * Fills in, lays out and paints the page that reports a failed setup. The caller sets errorCode
 * before running the dialog, because OnInitDialog formats it into the text and later changes are
 * not picked up. OnLayout then stacks the code, help text and link, OnCtlColorStatic chooses a
 * brush for each control, and OnCommand ends the dialog.
 */
#include "installer/wizard/setup_complete_error_win.h"

#include "installer/common/messages_win.h"
#include "resources/resource_ids.h"

using wizard::FontKind;

CSetupCompleteError::CSetupCompleteError() : Dialog(IDD_SETUP_COMPLETE_ERROR) {}

BOOL CSetupCompleteError::OnInitDialog() {
    look_.setFontOnAll(FontKind::kNormal10);
    // Has to follow setFontOnAll, which would otherwise put the normal font back on the title.
    look_.setFont(IDC_ERROR_TITLE, FontKind::kBold12);
    wizard::MakeLink4SysLinkCtrl(item(IDC_ERROR_HELP_LINK), wizard::loadText(IDS_HELP_CENTER_URL));
    setItemText(IDC_ERROR_CODE, FormatResourceText(IDS_ERROR_CODE, errorCode));
    SetFocus(item(IDCANCEL));
    wizard::bringToFront(hwnd(), IDCANCEL);
    // FALSE keeps the focus set above; TRUE would let Windows give it to its default control.
    return FALSE;
}

void CSetupCompleteError::OnLayout() {
    const wizard::ColumnEntry column[] = {
        {IDC_ERROR_CODE, 0},
        {IDC_ERROR_HELP_TEXT, wizard::kParagraphGap},
        {IDC_ERROR_HELP_LINK, wizard::kParagraphGap},
    };
    wizard::stackColumn(hwnd(), column);
}

bool CSetupCompleteError::OnCommand(WORD id, WORD code, HWND control) {
    (void)code;
    (void)control;
    // Esc also arrives as IDCANCEL, so it closes the page just as the button does.
    if (id != IDCANCEL) return false;
    End(IDCANCEL);
    return true;
}

HBRUSH CSetupCompleteError::OnCtlColorStatic(HDC dc, HWND control) {
    switch (GetDlgCtrlID(control)) {
        case IDC_BANNER:
            return look_.paintBanner(dc, control);
        case IDC_ERROR_ICON:
            // A hidden icon gets the plain background brush and its bitmap is not drawn.
            if (IsWindowVisible(control)) {
                return look_.paintBitmap(dc, control, IDB_ERROR_ICON,
                                         static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            }
            return look_.background();
        case IDC_ERROR_TITLE:
            return look_.onBackground(dc, FontKind::kBold12);
        case IDC_ERROR_HELP_TEXT:
        case IDC_ERROR_CODE:
        case IDC_ERROR_HELP_LINK:
            return look_.onWhite(dc, FontKind::kNormal10);
        case IDC_PANEL:
            return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        default:
            return look_.onBackground(dc, FontKind::kNormal10);
    }
}
