/*
 * Runs the first page of the wizard and the cancel path that goes with it. OnInitDialog presets
 * the check box from changeFolder, and OnCommand writes the box's state back when the user goes
 * on. Cancelling passes through ConfirmCancel and then RecordDecline before the dialog ends. Both
 * are free functions that need no page object.
 */
#include "installer/wizard/welcome_dialog_win.h"

#include <cstring>

#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "installer/common/messages_win.h"
#include "platform/reg_key_win.h"
#include "product/product_settings.h"
#include "resources/resource_ids.h"

using wizard::FontKind;

namespace {

const char kTekoSoftKey[] = "SOFTWARE\\TekoSoft";
const char kDecline[] = "decline";

}  // namespace

bool ConfirmCancel(HWND owner) {
    const std::wstring version = tstrings::toUtf16(product::kRuntimeVersion);
    const std::wstring question = FormatResourceText(IDS_CANCEL_QUESTION, version.c_str());
    // MB_DEFBUTTON2 makes No the default, so a stray Enter does not cancel the installation.
    return MessageBoxW(owner, question.c_str(), wizard::loadText(IDS_SETUP_CAPTION).c_str(),
                       MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

void RecordDecline() {
    RegKey key;
    // Creating a key under HKEY_LOCAL_MACHINE normally needs administrator rights. A failure here
    // or in the write below is logged and not reported to the caller, so cancelling goes on
    // regardless.
    LONG result = RegKey::open(RegKey::localMachine(), kTekoSoftKey, RegKey::CreateForWrite, key);
    if (result == ERROR_SUCCESS) {
        // sizeof gives 8 for "decline", its seven letters plus the terminating null, which REG_SZ
        // data should include.
        result = RegSetValueExA(key.handle(), "InstallStatus", 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(kDecline), sizeof kDecline);
    }
    if (result != ERROR_SUCCESS) LOG_ERROR("Writing InstallStatus failed with " << result);
}

CWelcomeDialog::CWelcomeDialog() : Dialog(IDD_WELCOME) {}

BOOL CWelcomeDialog::OnInitDialog() {
    setItemText(IDC_WELCOME_TITLE, wizard::loadText(IDS_WELCOME_TITLE));
    setItemText(IDC_WELCOME_TEXT, wizard::loadText(IDS_WELCOME_TEXT));
    showItem(IDC_CHANGE_FOLDER_CHECK, !hideChangeFolder);
    CheckDlgButton(hwnd(), IDC_CHANGE_FOLDER_CHECK, changeFolder ? BST_CHECKED : BST_UNCHECKED);
    look_.setFontOnAll(FontKind::kNormal10);
    // Follows setFontOnAll so that the title ends up bold.
    look_.setFont(IDC_WELCOME_TITLE, FontKind::kBold12);
    wizard::MakeLink4SysLinkCtrl(item(IDC_WELCOME_DATA_LINK),
                                 wizard::loadText(IDS_DATA_COLLECTION_URL));
    wizard::MakeLink4SysLinkCtrl(item(IDC_WELCOME_LICENSE_LINK), wizard::loadText(IDS_LICENSE_URL));
    SetFocus(item(IDOK));
    wizard::bringToFront(hwnd(), IDOK);
    // FALSE leaves the focus on the Install button, where it was just put.
    return FALSE;
}

void CWelcomeDialog::OnLayout() {
    const wizard::ColumnEntry column[] = {
        {IDC_WELCOME_TEXT, 0},
        {IDC_WELCOME_PRIVACY, wizard::kParagraphGap},
        {IDC_WELCOME_DATA_LINK, wizard::kParagraphGap},
        {IDC_WELCOME_LICENSE_LINK, wizard::kParagraphGap},
    };
    wizard::stackColumn(hwnd(), column);
}

bool CWelcomeDialog::OnCommand(WORD id, WORD code, HWND control) {
    (void)code;
    (void)control;
    if (id == IDOK) {
        EnableWindow(hwnd(), FALSE);
        // The box is read before End, while its window still exists. Cancelling skips this, so
        // changeFolder then keeps its preset.
        changeFolder = IsDlgButtonChecked(hwnd(), IDC_CHANGE_FOLDER_CHECK) == BST_CHECKED;
        End(IDOK);
        return true;
    }
    if (id == IDCANCEL) {
        // If the user answers No, nothing is recorded and the page stays open and enabled; the
        // command still counts as handled.
        if (ConfirmCancel(hwnd())) {
            RecordDecline();
            EnableWindow(hwnd(), FALSE);
            End(IDCANCEL);
        }
        return true;
    }
    return false;
}

HBRUSH CWelcomeDialog::OnCtlColorStatic(HDC dc, HWND control) {
    switch (GetDlgCtrlID(control)) {
        case IDC_WELCOME_TITLE:
            return look_.onBackground(dc, FontKind::kBold12);
        case IDC_CHANGE_FOLDER_CHECK:
            return look_.onBackground(dc, FontKind::kNormal10);
        case IDC_BANNER:
            return look_.paintBanner(dc, control);
        // Controls without a case of their own, such as the texts and links, are painted on white.
        default:
            return look_.onWhite(dc, FontKind::kNormal10);
    }
}
