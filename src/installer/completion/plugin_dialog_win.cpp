/*
 * Shows a pane whose only way on is IDOK: OnInitDialog sets fonts and focus, OnCtlColorStatic
 * colours the texts, and OnCommand ends the dialog.
 */
#include "installer/completion/plugin_dialog_win.h"

#include "resources/resource_ids.h"

using wizard::FontKind;

CTekoPluginDialog::CTekoPluginDialog() : Dialog(IDD_PLUGIN_DISABLED) {}

BOOL CTekoPluginDialog::OnInitDialog() {
    wizard::disableCloseAndMaximize(hwnd());
    look_.setFontOnAll(FontKind::kNormal10);
    // Must follow setFontOnAll, which would otherwise replace the bold title font.
    look_.setFont(IDC_PLUGIN_TITLE, FontKind::kBold11);
    SetFocus(item(IDOK));
    wizard::bringToFront(hwnd(), IDOK);
    // FALSE tells Windows to keep the focus set above.
    return FALSE;
}

bool CTekoPluginDialog::OnCommand(WORD id, WORD code, HWND control) {
    (void)code;
    (void)control;
    // Esc arrives as IDCANCEL and is left unhandled here.
    if (id != IDOK) return false;
    EnableWindow(hwnd(), FALSE);
    End(IDOK);
    return true;
}

HBRUSH CTekoPluginDialog::OnCtlColorStatic(HDC dc, HWND control) {
    switch (GetDlgCtrlID(control)) {
        case IDC_PLUGIN_TITLE:
            return look_.onBackground(dc, FontKind::kBold11);
        case IDC_BANNER:
            return look_.paintBanner(dc, control);
        default:
            return look_.onWhite(dc, FontKind::kNormal10);
    }
}
