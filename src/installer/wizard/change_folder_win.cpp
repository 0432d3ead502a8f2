/*
 * Proposes an installation folder, shows it and replaces it with the one picked in the shell's
 * folder browser. The constructor takes the given option or else the path that
 * DefaultInstallFolder builds from the registry; from then on `folder` is the shared state that
 * OnInitDialog shows and browse overwrites. OnCommand ends the dialog at once for Next and Back,
 * for Cancel only after a confirmation, and keeps it open for Change. A newly picked folder is
 * followed by a new layout, because the height of the path depends on its text.
 */
#include "installer/wizard/change_folder_win.h"

#include <shlobj.h>

#include "foundation/logit.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "installer/common/messages_win.h"
#include "installer/wizard/welcome_dialog_win.h"
#include "platform/reg_key_win.h"
#include "product/product_settings.h"
#include "resources/resource_ids.h"

using wizard::FontKind;

namespace {

// With its terminating zero a folder of this length just fills a MAX_PATH buffer of 260
// characters.
const size_t kFolderChars = 259;

// Frees a shell item list at scope end.
class ScopedItemList {
  public:
    ScopedItemList() = default;
    explicit ScopedItemList(LPITEMIDLIST list) : list_(list) {}
    ~ScopedItemList() {
        if (list_ != nullptr) CoTaskMemFree(list_);
    }
    // A copy would free the same list a second time.
    ScopedItemList(const ScopedItemList&) = delete;
    ScopedItemList& operator=(const ScopedItemList&) = delete;
    LPITEMIDLIST get() const { return list_; }
    // For functions that hand out a list through a pointer. What they store replaces the member
    // without freeing it, so use it only on an empty holder.
    LPITEMIDLIST* out() { return &list_; }

  private:
    LPITEMIDLIST list_ = nullptr;
};

}  // namespace

std::string DefaultInstallFolder() {
    RegKey key;
    // One byte more than `size` admits: a registry string need not be stored with its terminating
    // zero, and the last byte then still ends it.
    char programFiles[MAX_PATH + 1] = {};
    DWORD size = MAX_PATH;
    DWORD type = 0;
    LONG result =
        RegKey::open(RegKey::localMachine(), "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                     RegKey::OpenForRead, key);
    if (result == ERROR_SUCCESS) {
        result = RegQueryValueExA(key.handle(), "ProgramFilesDir", nullptr, &type,
                                  reinterpret_cast<BYTE*>(programFiles), &size);
    }
    // A value too long for the buffer also ends here, as the query then fails with
    // ERROR_MORE_DATA.
    if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) ||
        programFiles[0] == '\0') {
        return std::string();
    }
    return tstrings::format("%s\\Teko\\tre%s\\", programFiles, product::kRuntimeVersion);
}

// The text is cut after the conversion, so the limit counts wide characters, not ANSI bytes.
// `hideBack` has to be set before the dialog is shown, since OnInitDialog reads it.
CChangeFolder::CChangeFolder(const std::string& installDirOption) : Dialog(IDD_CHANGE_FOLDER) {
    const std::string proposed =
        installDirOption.empty() ? DefaultInstallFolder() : installDirOption;
    // INSTALLDIR and the registry value are in the ANSI code page.
    folder = tstrings::fromAnsi(proposed).substr(0, kFolderChars);
}

BOOL CChangeFolder::OnInitDialog() {
    showItem(IDC_FOLDER_BACK, !hideBack);
    look_.setFont(IDOK, FontKind::kNormal10);
    look_.setFont(IDC_FOLDER_CHANGE, FontKind::kNormal10);
    look_.setFont(IDC_FOLDER_BACK, FontKind::kNormal10);
    look_.setFont(IDCANCEL, FontKind::kNormal10);
    look_.setFont(IDC_FOLDER_TITLE, FontKind::kBold12);
    look_.setFont(IDC_FOLDER_HINT, FontKind::kNormal10);
    look_.setFont(IDC_FOLDER_LABEL, FontKind::kNormal10);
    // The folder in the page's text size: it is what the page is about.
    look_.setFont(IDC_FOLDER_PATH, FontKind::kNormal10);
    setItemText(IDC_FOLDER_PATH, folder);
    SetFocus(item(IDOK));
    // FALSE keeps the dialog manager from moving the focus away from Next.
    return FALSE;
}

void CChangeFolder::OnLayout() {
    // From top to bottom. The first visible control keeps its place, so the hint needs no gap.
    const wizard::ColumnEntry column[] = {
        {IDC_FOLDER_HINT, 0},
        {IDC_FOLDER_LABEL, wizard::kParagraphGap},
        {IDC_FOLDER_PATH, wizard::kLinkGap},
        {IDC_FOLDER_CHANGE, wizard::kParagraphGap},
    };
    wizard::stackColumn(hwnd(), column);
}

bool CChangeFolder::OnCommand(WORD id, WORD code, HWND control) {
    (void)code;
    (void)control;
    switch (id) {
        case IDOK:
            End(IDOK);
            return true;
        case IDC_FOLDER_BACK:
            End(IDC_FOLDER_BACK);
            return true;
        case IDC_FOLDER_CHANGE:
            browse();
            return true;
        case IDCANCEL:
            // When the user decides to stay, the command still counts as handled and the page
            // remains open.
            if (ConfirmCancel(hwnd())) End(IDCANCEL);
            return true;
        default:
            return false;
    }
}

void CChangeFolder::browse() {
    // The page takes no input while the browser is open.
    EnableWindow(hwnd(), FALSE);
    ScopedItemList computer;
    SHGetSpecialFolderLocation(hwnd(), CSIDL_DRIVES, computer.out());
    const std::wstring title = wizard::loadText(IDS_BROWSE_FOLDER_TITLE);
    BROWSEINFOW info = {};
    info.hwndOwner = item(IDC_FOLDER_CHANGE);
    // A null list here would make the browser start at the desktop instead of the computer.
    info.pidlRoot = computer.get();
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_RETURNFSANCESTORS | BIF_RETURNONLYFSDIRS;
    ScopedItemList chosen(SHBrowseForFolderW(&info));
    wchar_t path[MAX_PATH] = {};
    // After a cancel, or for an item without a file system path, the previous folder stays.
    if (chosen.get() != nullptr && SHGetPathFromIDListW(chosen.get(), path) && path[0] != L'\0') {
        folder = std::wstring(path).substr(0, kFolderChars);
        logit(tstrings::format("Selected Folder: %s\n", tstrings::toUtf8(folder).c_str()));
        setItemText(IDC_FOLDER_PATH, folder);
        // A longer path takes more lines: the Change button moves below it.
        OnLayout();
    }
    // Picked or cancelled, the way out leads through here, so the page does not stay disabled.
    EnableWindow(hwnd(), TRUE);
    SetForegroundWindow(hwnd());
}

// The brush must match what lies behind the text: the title stands on the background colour, the
// hint, label and path on the white panel.
HBRUSH CChangeFolder::OnCtlColorStatic(HDC dc, HWND control) {
    switch (GetDlgCtrlID(control)) {
        case IDC_FOLDER_TITLE:
            return look_.onBackground(dc, FontKind::kBold12);
        case IDC_FOLDER_HINT:
        case IDC_FOLDER_LABEL:
            return look_.onWhite(dc, FontKind::kNormal10);
        case IDC_FOLDER_PATH:
            return look_.onWhite(dc, FontKind::kNormal10);
        case IDC_PANEL:
            return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        case IDC_BANNER:
            return look_.paintBanner(dc, control);
        default:
            return look_.onBackground(dc, FontKind::kNormal10);
    }
}
