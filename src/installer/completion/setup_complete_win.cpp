/*
 * Fills the final pane from the shared data and writes the user's restart choice back into it.
 * OnInitDialog picks one of two success-line layouts and shows the optional controls, OnLayout
 * stacks the texts, and OnCtlColorStatic supplies text colours and brushes while the pane is
 * painted. Leaving by Close goes through close(), which may ask a question first; Back only
 * records the tick. The data is held by reference and must outlive the dialog.
 */
#include "installer/completion/setup_complete_win.h"

#include "foundation/tstrings.h"
#include "product/product_settings.h"
#include "resources/resource_ids.h"

using wizard::FontKind;

CSetupComplete::CSetupComplete(completion::SetupCompleteData& data)
    : Dialog(IDD_SETUP_COMPLETE), data_(data) {}

BOOL CSetupComplete::OnInitDialog() {
    showItem(IDC_BACK, data_.showBack);
    const bool sponsorLayout = completion::usesSponsorLayout(data_);
    // Which of the success line's controls each layout shows; 3052 and 3050 never show.
    struct Shown {
        int id;
        bool shown;
    };
    // The plain and sponsor pairs take opposite values, so exactly one icon and one line show. The
    // restart box and its note appear together, as do the security text and its link.
    const Shown layout[] = {
        {IDC_COMPLETE_ICON, !sponsorLayout},
        {IDC_COMPLETE_LINE, !sponsorLayout},
        {IDC_COMPLETE_SPONSOR_ICON, sponsorLayout},
        {IDC_COMPLETE_SPONSOR_LINE, sponsorLayout},
        {IDC_COMPLETE_SPARE_ICON, false},
        {IDC_COMPLETE_SPARE, false},
        {IDC_COMPLETE_VERIFY, data_.showVerifyText},
        {IDC_COMPLETE_SECURITY, data_.showMedToHigh},
        {IDC_COMPLETE_SECURITY_LINK, data_.showMedToHigh},
        {IDC_COMPLETE_RESTART, data_.restartShown},
        {IDC_COMPLETE_SAVE_NOTE, data_.restartShown},
    };
    for (const Shown& entry : layout) showItem(entry.id, entry.shown);
    if (data_.restartShown) {
        CheckDlgButton(hwnd(), IDC_COMPLETE_RESTART,
                       data_.restartChecked ? BST_CHECKED : BST_UNCHECKED);
    }
    setItemText(IDC_COMPLETE_LINE, wizard::loadText(IDS_SETUP_COMPLETE_LINE));
    const unsigned sponsorLine = completion::sponsorLineId(data_.sponsorCode);
    // An id of 0 means there is no text to load for this sponsor code, so the line keeps what it
    // already has.
    if (sponsorLayout && sponsorLine != 0) {
        setItemText(IDC_COMPLETE_SPONSOR_LINE, wizard::loadText(sponsorLine));
    }
    look_.setFontOnAll(FontKind::kNormal10);
    // Both lines are made bold whichever is shown, and after setFontOnAll, which would undo it.
    look_.setFont(IDC_COMPLETE_LINE, FontKind::kBold11);
    look_.setFont(IDC_COMPLETE_SPONSOR_LINE, FontKind::kBold11);
    wizard::MakeLink4SysLinkCtrl(item(IDC_COMPLETE_UPDATES_LINK),
                                 wizard::loadText(IDS_UPDATE_SETTINGS_URL));
    wizard::MakeLink4SysLinkCtrl(item(IDC_COMPLETE_SECURITY_LINK),
                                 tstrings::toUtf16(product::kSecurityLevelUrl));
    // Close is the IDCANCEL button on this pane, so it takes the focus; returning FALSE below
    // keeps it there.
    SetFocus(item(IDCANCEL));
    wizard::bringToFront(hwnd(), IDCANCEL);
    return FALSE;
}

void CSetupComplete::OnLayout() {
    const wizard::ColumnEntry column[] = {
        {IDC_COMPLETE_UPDATES, 0},
        {IDC_COMPLETE_UPDATES_LINK, wizard::kLinkGap},
        {IDC_COMPLETE_SECURITY, wizard::kParagraphGap},
        {IDC_COMPLETE_SECURITY_LINK, wizard::kLinkGap},
        {IDC_COMPLETE_VERIFY, wizard::kParagraphGap},
    };
    wizard::stackColumn(hwnd(), column);
}

// A ticked box is taken as consent without asking. An unticked one brings up the question, where
// OK counts as a tick and Cancel as none; the pane closes either way. With no restart box shown,
// restartChecked keeps the value it came with.
void CSetupComplete::close() {
    EnableWindow(hwnd(), FALSE);
    if (data_.restartShown) {
        if (IsDlgButtonChecked(hwnd(), IDC_COMPLETE_RESTART) == BST_CHECKED) {
            data_.restartChecked = true;
        } else {
            const std::wstring text = wizard::loadText(IDS_RESTART_BROWSER);
            const std::wstring caption = wizard::loadText(IDS_RESTART_BROWSER_CAPTION);
            // MB_DEFBUTTON2 makes Cancel the default, so pressing Enter out of habit does not
            // agree to the restart.
            const int answer = MessageBoxW(hwnd(), text.c_str(), caption.c_str(),
                                           MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2);
            data_.restartChecked = answer == IDOK;
        }
    }
    End(completion::kPaneClose);
}

bool CSetupComplete::OnCommand(WORD id, WORD code, HWND control) {
    (void)code;
    (void)control;
    if (id == IDCANCEL || id == IDOK) {
        // Close, Esc and Enter all close the pane.
        close();
        return true;
    }
    if (id != IDC_BACK) return false;
    EnableWindow(hwnd(), FALSE);
    // Going back asks nothing; the tick is kept so that OnInitDialog can set it again from the
    // same data.
    if (data_.restartShown) {
        data_.restartChecked = IsDlgButtonChecked(hwnd(), IDC_COMPLETE_RESTART) == BST_CHECKED;
    }
    End(completion::kPaneBack);
    return true;
}

HBRUSH CSetupComplete::OnCtlColorStatic(HDC dc, HWND control) {
    const int id = GetDlgCtrlID(control);
    switch (id) {
        case IDC_COMPLETE_UPDATES:
        case IDC_COMPLETE_SECURITY:
            return look_.onWhite(dc, FontKind::kNormal10);
        case IDC_COMPLETE_VERIFY:
            if (data_.showVerifyText) return look_.onWhite(dc, FontKind::kNormal10);
            return look_.background();
        // Stock brushes belong to the system, so nothing here has to delete them.
        case IDC_PANEL:
            return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        case IDC_BANNER:
            return look_.paintBanner(dc, control);
        case IDC_COMPLETE_ICON:
        case IDC_COMPLETE_SPONSOR_ICON:
        case IDC_COMPLETE_SPARE_ICON:
            // The success bitmap is drawn only for the icon of the layout in use; hidden ones just
            // get the background brush.
            if (IsWindowVisible(control)) {
                return look_.paintBitmap(dc, control, IDB_SUCCESS_ICON, look_.background());
            }
            return look_.background();
        case IDC_COMPLETE_LINE:
        case IDC_COMPLETE_SPONSOR_LINE:
            return look_.onBackground(dc, FontKind::kBold11);
        case IDC_COMPLETE_UPDATES_LINK:
        case IDC_COMPLETE_SECURITY_LINK:
            // The link colour has to be set on each paint request. Transparent text with the null
            // brush leaves whatever lies beneath showing through.
            SetTextColor(dc, wizard::kLinkColour);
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
