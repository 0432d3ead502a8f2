/*
 * Shows a title above a text, brought to the front as the dialog opens, and ends on IDOK or
 * IDCANCEL with that id as the result.
 */
#include "installer/wizard/retry_splash_win.h"

#include "resources/resource_ids.h"

using wizard::FontKind;

CRetrySplashScreen::CRetrySplashScreen() : Dialog(IDD_RETRY_SPLASH) {}

BOOL CRetrySplashScreen::OnInitDialog() {
    look_.setFont(IDC_SPLASH_TEXT, FontKind::kNormal10);
    look_.setFont(IDC_SPLASH_TITLE, FontKind::kBold12);
    wizard::bringToFront(hwnd(), IDOK);
    return TRUE;
}

void CRetrySplashScreen::OnLayout() {
    const wizard::ColumnEntry column[] = {
        {IDC_SPLASH_TITLE, 0},
        {IDC_SPLASH_TEXT, wizard::kParagraphGap},
    };
    wizard::stackColumn(hwnd(), column);
}

bool CRetrySplashScreen::OnCommand(WORD id, WORD code, HWND control) {
    (void)code;
    (void)control;
    // Windows sends IDCANCEL for Esc in a dialog, so it works without a button.
    if (id != IDOK && id != IDCANCEL) return false;
    End(id);
    return true;
}

HBRUSH CRetrySplashScreen::OnCtlColorStatic(HDC dc, HWND control) {
    switch (GetDlgCtrlID(control)) {
        // The fonts named here match those set in OnInitDialog; change both together.
        case IDC_SPLASH_TITLE:
            return look_.onBackground(dc, FontKind::kBold12);
        case IDC_SPLASH_TEXT:
            return look_.onBackground(dc, FontKind::kNormal10);
        case IDC_BANNER:
            return look_.paintBanner(dc, control);
        default:
            return look_.onWhite(dc, FontKind::kNormal10);
    }
}
