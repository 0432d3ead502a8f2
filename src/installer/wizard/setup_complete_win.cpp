/*
 * Shows the page that ends a successful setup and reports whether the user closed it or went back.
 * The caller sets the three show flags before running the dialog; OnInitDialog reads them to show
 * or hide the optional items, then sets texts, fonts and links. OnCtlColorStatic later paints each
 * control to suit the surface it lies on, and OnCommand turns the closing command into the result.
 */
#include "installer/wizard/setup_complete_win.h"

#include "foundation/tstrings.h"
#include "installer/product_settings.h"
#include "resources/resource_ids.h"

using wizard::FontKind;

namespace {

const COLORREF kLinkColour = RGB(33, 79, 131);

}  // namespace

CSetupComplete::CSetupComplete() : Dialog(IDD_SETUP_COMPLETE) {}

BOOL CSetupComplete::OnInitDialog() {
    showItem(IDC_BACK, showBack);
    // The plain layout: no sponsor line or icons.
    for (int id : {IDC_COMPLETE_SPARE_ICON, IDC_COMPLETE_SPONSOR_ICON, IDC_COMPLETE_SPONSOR_LINE,
                   IDC_COMPLETE_SPARE}) {
        showItem(id, false);
    }
    showItem(IDC_COMPLETE_VERIFY, showVerifyText);
    // The security text and its link share one flag, so neither appears without the other.
    showItem(IDC_COMPLETE_SECURITY, showMedToHigh);
    showItem(IDC_COMPLETE_SECURITY_LINK, showMedToHigh);
    showItem(IDC_COMPLETE_RESTART, false);
    showItem(IDC_COMPLETE_SAVE_NOTE, false);
    setItemText(IDC_COMPLETE_LINE, wizard::loadText(IDS_SETUP_COMPLETE_LINE));
    look_.setFontOnAll(FontKind::kNormal10);
    // Applied after setFontOnAll so that the success line keeps its bold font.
    look_.setFont(IDC_COMPLETE_LINE, FontKind::kBold11);
    wizard::MakeLink4SysLinkCtrl(item(IDC_COMPLETE_UPDATES_LINK),
                                 wizard::loadText(IDS_UPDATE_SETTINGS_URL));
    wizard::MakeLink4SysLinkCtrl(item(IDC_COMPLETE_SECURITY_LINK),
                                 tstrings::toUtf16(product::kSecurityLevelUrl));
    SetFocus(item(IDCANCEL));
    wizard::bringToFront(hwnd(), IDCANCEL);
    // The focus was set by hand above, and FALSE stops Windows from moving it.
    return FALSE;
}

bool CSetupComplete::OnCommand(WORD id, WORD code, HWND control) {
    (void)code;
    (void)control;
    if (id != IDCANCEL && id != IDOK && id != IDC_BACK) return false;
    // A disabled window takes no mouse or keyboard input, so a second click cannot arrive while
    // the page is closing.
    EnableWindow(hwnd(), FALSE);
    // Close, Esc and Enter all close the page.
    End(id == IDC_BACK ? IDC_BACK : IDCANCEL);
    return true;
}

HBRUSH CSetupComplete::OnCtlColorStatic(HDC dc, HWND control) {
    const int id = GetDlgCtrlID(control);
    switch (id) {
        case IDC_COMPLETE_UPDATES:
        case IDC_COMPLETE_SECURITY:
        case IDC_COMPLETE_VERIFY:
            return look_.onWhite(dc, FontKind::kNormal10);
        case IDC_PANEL:
            return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        case IDC_BANNER:
            return look_.paintBanner(dc, control);
        case IDC_COMPLETE_ICON:
        case IDC_COMPLETE_SPONSOR_ICON:
        case IDC_COMPLETE_SPARE_ICON:
            // The three icons share one bitmap. OnInitDialog hides the sponsor and spare icons, so
            // for them this test fails and the plain background is used.
            if (IsWindowVisible(control)) return look_.paintBitmap(dc, control, IDB_SUCCESS_ICON);
            return look_.background();
        case IDC_COMPLETE_LINE:
            return look_.onBackground(dc, FontKind::kBold11);
        case IDC_COMPLETE_UPDATES_LINK:
        case IDC_COMPLETE_SECURITY_LINK:
            // The null brush and transparent mode leave what lies behind the link visible; only
            // the text colour is changed.
            SetTextColor(dc, kLinkColour);
            SetBkMode(dc, TRANSPARENT);
            return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
        case IDC_COMPLETE_RESTART:
        case IDC_COMPLETE_SAVE_NOTE:
            SetBkMode(dc, TRANSPARENT);
            return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
        default:
            return look_.background();
    }
}
