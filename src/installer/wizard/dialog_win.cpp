/*
 * Makes dialogs from templates and turns their window messages into calls of virtual handlers.
 * DoModal and Create pass the object as the creation parameter; DialogProc stores it in the window
 * at WM_INITDIALOG, finds it there for later messages, and handle picks the handler. Modal pages
 * also stand in a per-thread list that one message hook reads, so that each page's KeyGate can
 * refuse keys. Links take one path whether opened by mouse, Enter or Space: a WM_NOTIFY to the
 * page, which ends in openClickedLink unless the page overrides OnNotify.
 */
#include "installer/wizard/dialog_win.h"

#include <commctrl.h>

#include <cstdlib>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "foundation/log_exception.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "installer/wizard/wizard_logic.h"
#include "platform/browsers_win.h"
#include "platform/resources_win.h"

namespace wizard {
namespace {

const UINT kDpiChangedMessage = 0x02E0;  // WM_DPICHANGED, Windows 8.1 and later
// Posted at a change of DPI: the page lays itself out once the dialog manager
// has scaled it.
const UINT kLayOutAgainMessage = WM_APP + 40;

// The modal pages running on this thread, innermost last, and the message
// filter that guards their keys while any runs.
thread_local std::vector<Dialog*> runningPages;
// Null while no modal page runs, and also when the hook could not be installed; pages then run
// with their keys unfiltered.
thread_local HHOOK messageFilter = nullptr;

// A SysLink opens its link on Enter only; Space, as on a button, opens it too:
// the control tells its page as it does for Enter (NM_RETURN).
LRESULT CALLBACK LinkKeys(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                          DWORD_PTR data) {
    (void)data;
    // Bit 30 of lParam is set when the key was already down, so holding Space opens the link once.
    // The repeats go on to the control.
    if (message == WM_KEYDOWN && wParam == VK_SPACE && (lParam & (1L << 30)) == 0) {
        NMLINK link = {};
        link.hdr.hwndFrom = window;
        link.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(window));
        link.hdr.code = NM_RETURN;
        // The focused link of the control, else its first.
        for (int index = 0;; ++index) {
            LITEM item = {};
            item.mask = LIF_ITEMINDEX | LIF_STATE | LIF_URL | LIF_ITEMID;
            item.stateMask = LIS_FOCUSED;
            item.iLink = index;
            // The control refuses an index past its last link, which ends the loop. With links 0,
            // 1 and 2 and the focus on 1, link 0 is stored first, then link 1 replaces it and the
            // search stops; with no focus, link 0 stays.
            if (!SendMessageW(window, LM_GETITEM, 0, reinterpret_cast<LPARAM>(&item))) break;
            if (index == 0 || (item.state & LIS_FOCUSED) != 0) link.item = item;
            if ((item.state & LIS_FOCUSED) != 0) break;
        }
        // Without an address nothing is sent to the page, but the key still counts as used.
        if (link.item.szUrl[0] != L'\0') {
            SendMessageW(GetParent(window), WM_NOTIFY, link.hdr.idFrom,
                         reinterpret_cast<LPARAM>(&link));
        }
        return 0;
    }
    if (message == WM_NCDESTROY) RemoveWindowSubclass(window, LinkKeys, id);
    return DefSubclassProc(window, message, wParam, lParam);
}

// Enumerates the children of a dialog and subclasses the SysLinks among them. TRUE keeps the
// enumeration going whatever the class of this child.
BOOL CALLBACK OpenLinksWithSpace(HWND child, LPARAM unused) {
    (void)unused;
    wchar_t className[32] = {};
    GetClassNameW(child, className, 32);
    if (lstrcmpiW(className, WC_LINK) == 0) SetWindowSubclass(child, LinkKeys, 1, 0);
    return TRUE;
}

// The templates that a test makes fail, as when Windows refuses a dialog
// (setFailingDialogsForTesting).
std::string& failingDialogs() {
    static std::string list;
    return list;
}

// Counts the showings of each template and tells whether this one is listed. With "109,110@2", 109
// fails at each showing, while 110 passes at showing 1 and fails at showing 2. Showings are
// counted only while the list is not empty, and the counts survive a change of the list.
bool failForTesting(UINT templateId) {
    if (failingDialogs().empty()) return false;
    static std::map<UINT, int> shown;
    const int showing = ++shown[templateId];
    std::vector<std::string> entries;
    tstrings::split(failingDialogs(), ",", entries);
    for (const std::string& entry : entries) {
        const std::string::size_type at = entry.find('@');
        const UINT id = static_cast<UINT>(std::strtoul(entry.substr(0, at).c_str(), nullptr, 10));
        const int only = at == std::string::npos ? 0 : std::atoi(entry.c_str() + at + 1);
        if (id == templateId && (only == 0 || only == showing)) return true;
    }
    return false;
}

}  // namespace

void setFailingDialogsForTesting(const std::string& list) { failingDialogs() = list; }

Dialog::~Dialog() {
    // DestroyWindow sends its last messages from inside this destructor, when the derived part is
    // already gone. They therefore reach the handlers of Dialog itself and not the overrides of a
    // page.
    if (!modal_ && hwnd_ != nullptr) Destroy();
}

// The state of an earlier run is reset first, so one object can be shown again with a fresh
// KeyGate.
INT_PTR Dialog::DoModal(HWND parent) {
    modal_ = true;
    endedWith_ = 0;
    keys_ = KeyGate();
    ignoredKeys_ = false;
    try {
        const DLGTEMPLATE* dialogTemplate = loadDialogTemplate(templateId_);
        // Tested before the page joins runningPages, so this return has nothing to undo.
        if (failForTesting(templateId_)) {
            LOG_ERROR("DialogBoxIndirectParam(" << templateId_ << ") failed for the test");
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return -1;
        }
        // Only the outermost page installs the hook; a page opened from another finds the list
        // filled and shares it. A failure is logged and the dialog still runs.
        if (runningPages.empty()) {
            messageFilter =
                SetWindowsHookExW(WH_MSGFILTER, FilterMessage, nullptr, GetCurrentThreadId());
            if (messageFilter == nullptr) {
                LOG_ERROR("SetWindowsHookEx(WH_MSGFILTER) failed with " << GetLastError());
            }
        }
        // Added before the call because the whole life of the dialog, its creation included,
        // passes inside DialogBoxIndirectParamW.
        runningPages.push_back(this);
        const INT_PTR result =
            DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialogTemplate, parent, DialogProc,
                                    reinterpret_cast<LPARAM>(this));
        runningPages.pop_back();
        if (runningPages.empty() && messageFilter != nullptr) {
            UnhookWindowsHookEx(messageFilter);
            messageFilter = nullptr;
        }
        if (result == -1) {
            LOG_ERROR("DialogBoxIndirectParam(" << templateId_ << ") failed with "
                                                << GetLastError());
        }
        return result;
    } catch (const std::exception& e) {
        logException(e, TDS_HERE);
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return -1;
    }
}

// A modeless dialog does not join runningPages, so its keys are never held back by its KeyGate.
HWND Dialog::Create(HWND parent) {
    modal_ = false;
    endedWith_ = 0;
    try {
        const DLGTEMPLATE* dialogTemplate = loadDialogTemplate(templateId_);
        const HWND window =
            CreateDialogIndirectParamW(GetModuleHandleW(nullptr), dialogTemplate, parent,
                                       DialogProc, reinterpret_cast<LPARAM>(this));
        if (window == nullptr) {
            LOG_ERROR("CreateDialogIndirectParam(" << templateId_ << ") failed with "
                                                   << GetLastError());
        }
        return window;
    } catch (const std::exception& e) {
        logException(e, TDS_HERE);
        return nullptr;
    }
}

// Runs for each message that a modal dialog loop on this thread fetches. A nonzero return makes
// the loop drop the message, so neither the control nor the default button sees the key.
LRESULT CALLBACK Dialog::FilterMessage(int code, WPARAM wParam, LPARAM lParam) {
    if (code == MSGF_DIALOGBOX && lParam != 0) {
        const MSG& message = *reinterpret_cast<const MSG*>(lParam);
        // Key messages go to the focused control, so its top-level window is compared with the
        // pages. Owned dialogs are their own root, which keeps a page apart from the one it was
        // opened over.
        const HWND root = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
        for (Dialog* page : runningPages) {
            if (root != nullptr && page->hwnd_ == root && !page->admitsKey(message)) {
                if (!page->ignoredKeys_) {
                    page->ignoredKeys_ = true;
                    LOG_INFO("Page " << page->templateId_ << " ignores key message "
                                     << message.message << " (key " << message.wParam
                                     << ") of a key pressed before it appeared");
                }
                return TRUE;
            }
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Translates a message into the terms of KeyGate. wParam is a virtual key for up and down messages
// but a character code for WM_CHAR, so the kind is passed with the number. Messages of other
// kinds, such as those of the mouse, are admitted.
bool Dialog::admitsKey(const MSG& message) {
    const unsigned key = static_cast<unsigned>(message.wParam);
    const bool wasDown = (message.lParam & (1L << 30)) != 0;
    switch (message.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            return keys_.admit(KeyGate::Kind::kDown, key, wasDown);
        case WM_KEYUP:
        case WM_SYSKEYUP:
            return keys_.admit(KeyGate::Kind::kUp, key, wasDown);
        case WM_CHAR:
        case WM_SYSCHAR:
            return keys_.admit(KeyGate::Kind::kChar, key, wasDown);
        default:
            return true;
    }
}

// WM_NCDESTROY arrives before DestroyWindow returns and clears hwnd_, so a second call does
// nothing.
void Dialog::Destroy() {
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

void Dialog::End(INT_PTR result) {
    // Stored first because destroying a modeless window runs OnDestroy at once, and that handler
    // may read endedWith. EndDialog only marks a modal dialog to close after the current handler
    // returns.
    endedWith_ = result;
    if (modal_) {
        EndDialog(hwnd_, result);
    } else {
        Destroy();
    }
}

void Dialog::setItemText(int id, const std::wstring& text) {
    SetDlgItemTextW(hwnd_, id, text.c_str());
}

std::wstring Dialog::itemText(int id) const {
    const HWND control = item(id);
    const int length = GetWindowTextLengthW(control);
    // One place more than the length holds the terminator. A control that does not exist has
    // length 0 and gives an empty text.
    std::vector<wchar_t> text(static_cast<size_t>(length) + 1, L'\0');
    GetWindowTextW(control, text.data(), length + 1);
    return text.data();
}

void Dialog::showItem(int id, bool shown) { ShowWindow(item(id), shown ? SW_SHOW : SW_HIDE); }

bool Dialog::OnCommand(WORD id, WORD code, HWND control) {
    (void)id;
    (void)code;
    (void)control;
    return false;
}

// A page that overrides this must call it, or openClickedLink, to keep its SysLinks working.
bool Dialog::OnNotify(const NMHDR& header, LRESULT& result) {
    result = 0;
    return openClickedLink(header);
}

HBRUSH Dialog::OnCtlColorStatic(HDC dc, HWND control) {
    (void)dc;
    (void)control;
    return nullptr;
}

HBRUSH Dialog::OnCtlColorDlg(HDC dc) {
    (void)dc;
    return look_.background();
}

void Dialog::OnDestroy() { look_.release(); }

bool Dialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
    (void)message;
    (void)wParam;
    (void)lParam;
    (void)result;
    return false;
}

INT_PTR CALLBACK Dialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Dialog* dialog = nullptr;
    if (message == WM_INITDIALOG) {
        dialog = reinterpret_cast<Dialog*>(lParam);
        dialog->hwnd_ = window;
        SetWindowLongPtrW(window, DWLP_USER, lParam);
    } else {
        dialog = reinterpret_cast<Dialog*>(GetWindowLongPtrW(window, DWLP_USER));
    }
    // Messages sent before WM_INITDIALOG, such as WM_SETFONT, find no object yet and get the
    // default handling.
    if (dialog == nullptr) return FALSE;
    const INT_PTR result = guarded(TDS_CATCH_SITE, static_cast<INT_PTR>(TRUE),
                                   [&] { return dialog->handle(message, wParam, lParam); });
    // The last message of the window. The object is cut off only after handle has run, because the
    // handlers use hwnd_; it must still exist here, so no handler of this message may delete it.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, DWLP_USER, 0);
        dialog->hwnd_ = nullptr;
    }
    return result;
}

INT_PTR Dialog::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            // The look comes first because OnInitDialog may set fonts from it. Links are
            // subclassed before OnInitDialog too, so a SysLink that a page creates there does not
            // get the Space key.
            look_.create(hwnd_);
            EnumChildWindows(hwnd_, OpenLinksWithSpace, 0);
            const BOOL result = OnInitDialog();
            OnLayout();
            return result;
        }
        case WM_COMMAND:
            return OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam))
                       ? TRUE
                       : FALSE;
        case WM_NOTIFY: {
            LRESULT result = 0;
            if (!OnNotify(*reinterpret_cast<const NMHDR*>(lParam), result)) return FALSE;
            // For WM_NOTIFY the return value only says that the message was handled; the sender
            // gets its answer from DWLP_MSGRESULT. The colour messages below differ: their brush
            // is returned directly.
            SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, result);
            return TRUE;
        }
        case WM_CTLCOLORSTATIC:
            return reinterpret_cast<INT_PTR>(
                OnCtlColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
        case WM_CTLCOLORDLG:
            return reinterpret_cast<INT_PTR>(OnCtlColorDlg(reinterpret_cast<HDC>(wParam)));
        case WM_TIMER:
            OnTimer(static_cast<UINT_PTR>(wParam));
            return TRUE;
        case WM_DESTROY:
            OnDestroy();
            return TRUE;
        case kDpiChangedMessage:
            // The dialog manager scales the window and its layout; the fonts
            // that the page made itself are made again at the new DPI.
            look_.rescale(HIWORD(wParam));
            // Posted, not called, because the scaling happens only after this handler has returned
            // FALSE. Measuring the texts now would use the old control widths.
            PostMessageW(hwnd_, kLayOutAgainMessage, 0, 0);
            return FALSE;
        case kLayOutAgainMessage:
            OnLayout();
            return TRUE;
        default: {
            INT_PTR result = FALSE;
            // What OnMessage wrote to result counts only when it returns true.
            return OnMessage(message, wParam, lParam, result) ? result : FALSE;
        }
    }
}

bool openClickedLink(const NMHDR& header) {
    if (header.code != NM_CLICK && header.code != NM_RETURN) return false;
    wchar_t className[32] = {};
    GetClassNameW(header.hwndFrom, className, 32);
    // Other controls send NM_CLICK with structures of their own, so the class is checked before
    // the header is read as an NMLINK.
    if (lstrcmpiW(className, WC_LINK) != 0) return false;
    const NMLINK& link = reinterpret_cast<const NMLINK&>(header);
    LOG_INFO("Opening the link " << tstrings::toUtf8(link.item.szUrl));
    browsers::launchDefault(tstrings::toUtf8(link.item.szUrl));
    return true;
}

void MakeLink4SysLinkCtrl(HWND control, const std::wstring& url) {
    if (control == nullptr || !IsWindow(control)) {
        LOG_ERROR("Wrong params: wnd=" << control);
        return;
    }
    const int length = GetWindowTextLengthW(control);
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
    GetWindowTextW(control, buffer.data(), length + 1);
    const std::wstring text(buffer.data());
    std::wstring linked;
    // When the tags are missing the control keeps its text as it was.
    if (!rewriteLinkTags(text, url, linked)) {
        LOG_ERROR("Cannot find open/close tag(s): " << tstrings::toUtf8(url) << " "
                                                    << tstrings::toUtf8(text));
        return;
    }
    SetWindowTextW(control, linked.c_str());
}

}  // namespace wizard
