/*
 * Runs the pane around one shared state: OnInitDialog copies the state into the controls, and
 * OnCommand copies the tick back before ending the dialog. The caller's state object is held by
 * reference, so it must outlive the dialog.
 */
#include "installer/completion/restore_security_dialog_win.h"

#include "resources/resource_ids.h"

using wizard::FontKind;

CRestoreSecurityDialog::CRestoreSecurityDialog(completion::RestoreSecurityState& state)
    : Dialog(IDD_RESTORE_SECURITY), state_(state) {}

BOOL CRestoreSecurityDialog::OnInitDialog() {
    showItem(IDC_BACK, state_.showBack);
    CheckDlgButton(hwnd(), IDC_RESTORE_CHECK, state_.restorePrompts ? BST_CHECKED : BST_UNCHECKED);
    wizard::disableCloseAndMaximize(hwnd());
    look_.setFontOnAll(FontKind::kNormal10);
    look_.setFont(IDC_RESTORE_TITLE, FontKind::kBold11);
    wizard::MakeLink4SysLinkCtrl(item(IDC_RESTORE_LINK),
                                 wizard::loadText(IDS_SECURITY_PROMPTS_URL));
    SetFocus(item(IDOK));
    wizard::bringToFront(hwnd(), IDOK);
    // FALSE keeps the focus on Next; TRUE would let Windows choose the control.
    return FALSE;
}

void CRestoreSecurityDialog::OnLayout() {
    const wizard::ColumnEntry column[] = {
        {IDC_RESTORE_TEXT, 0},
        {IDC_RESTORE_LINK, wizard::kLinkGap},
        {IDC_RESTORE_CHECK, wizard::kParagraphGap},
    };
    wizard::stackColumn(hwnd(), column);
}

bool CRestoreSecurityDialog::OnCommand(WORD id, WORD code, HWND control) {
    (void)code;
    (void)control;
    if (id != IDOK && id != IDC_BACK) return false;
    EnableWindow(hwnd(), FALSE);
    // Saved for Back as well as Next, and before End, so a pane built again from the same state
    // shows the user's last choice.
    state_.restorePrompts = IsDlgButtonChecked(hwnd(), IDC_RESTORE_CHECK) == BST_CHECKED;
    End(id);
    return true;
}

HBRUSH CRestoreSecurityDialog::OnCtlColorStatic(HDC dc, HWND control) {
    switch (GetDlgCtrlID(control)) {
        case IDC_RESTORE_TITLE:
            // The title is drawn in the bold font that OnInitDialog gave it; change the two
            // together.
            return look_.onBackground(dc, FontKind::kBold11);
        case IDC_BANNER:
            return look_.paintBanner(dc, control);
        default:
            return look_.onWhite(dc, FontKind::kNormal10);
    }
}
