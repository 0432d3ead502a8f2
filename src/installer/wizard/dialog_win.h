// Dialog is the base of the wizard's dialog classes: it makes a dialog from
// its template in the UI language, modal (DoModal) or modeless (Create), and
// its dialog procedure hands each message to a virtual handler. Every
// handler runs on the thread that made the dialog; an exception that reaches
// the dialog procedure is logged and the message counts as handled.
#pragma once

#include <string>

#include "foundation/win.h"

#include "installer/wizard/dialog_look_win.h"
#include "installer/wizard/wizard_logic.h"

namespace wizard {

class Dialog {
  public:
    explicit Dialog(UINT templateId) : templateId_(templateId) {}
    // A modeless window still open is destroyed.
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Runs the dialog modally over `parent` (may be null); returns the id that
    // ended it, or -1 when the dialog could not be made (the last error says why).
    // While it runs, the page answers only keys first pressed while it was up
    // (KeyGate): a key that ended the page before never presses its buttons.
    INT_PTR DoModal(HWND parent = nullptr);
    // Makes the dialog modeless over `parent`; null when it could not be made
    // (logged).
    HWND Create(HWND parent);
    // Destroys a modeless dialog's window (nothing when there is none).
    void Destroy();

    HWND hwnd() const { return hwnd_; }
    // The id that ended the dialog last (for a modeless one, what DoModal would
    // have returned); 0 while it has not ended.
    INT_PTR endedWith() const { return endedWith_; }
    UINT templateId() const { return templateId_; }

  protected:
    // WM_INITDIALOG; TRUE lets the system set the focus.
    virtual BOOL OnInitDialog() { return TRUE; }
    // Places the controls whose place depends on their texts (stackColumn):
    // after OnInitDialog, and again once the window has moved to a display of
    // another DPI.
    virtual void OnLayout() {}
    // WM_COMMAND; true when handled.
    virtual bool OnCommand(WORD id, WORD code, HWND control);
    // WM_NOTIFY; true when handled (`result` goes to DWLP_MSGRESULT). The
    // default opens clicked SysLink links in the default browser.
    virtual bool OnNotify(const NMHDR& header, LRESULT& result);
    // WM_CTLCOLORSTATIC: the brush, or null for the system's colours.
    virtual HBRUSH OnCtlColorStatic(HDC dc, HWND control);
    // WM_CTLCOLORDLG: the background brush of the look.
    virtual HBRUSH OnCtlColorDlg(HDC dc);
    // WM_TIMER.
    virtual void OnTimer(UINT_PTR id) { (void)id; }
    // WM_DESTROY: releases the look.
    virtual void OnDestroy();
    // Every other message; true when handled (`result` is the procedure's).
    virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result);

    // Ends a modal dialog with `result`; a modeless one is destroyed.
    void End(INT_PTR result);
    bool isModal() const { return modal_; }
    HWND item(int id) const { return GetDlgItem(hwnd_, id); }
    void setItemText(int id, const std::wstring& text);
    std::wstring itemText(int id) const;
    void showItem(int id, bool shown);

    DialogLook look_;

  private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The message filter of the modal loops on this thread: drops the key
    // messages that a running page's KeyGate refuses.
    static LRESULT CALLBACK FilterMessage(int code, WPARAM wParam, LPARAM lParam);
    bool admitsKey(const MSG& message);
    INT_PTR handle(UINT message, WPARAM wParam, LPARAM lParam);

    UINT templateId_;
    HWND hwnd_ = nullptr;
    bool modal_ = false;
    INT_PTR endedWith_ = 0;
    KeyGate keys_;
    bool ignoredKeys_ = false;  // logged once a page
};

// Opens the address of a clicked link (NM_CLICK or NM_RETURN of a SysLink
// control) with browsers::launchDefault; true when `header` was such a click.
bool openClickedLink(const NMHDR& header);

// Replaces "<l>" and "</l>" in the text of SysLink `control` by an anchor to
// `url` and sets the text. Missing tags and a bad window are logged.
void MakeLink4SysLinkCtrl(HWND control, const std::wstring& url);

// Dialogs whose templates then fail to be made, as when Windows refuses a
// dialog: "109", or "110@2" for the second showing of 110, separated by commas.
// Empty: none.
void setFailingDialogsForTesting(const std::string& list);

}  // namespace wizard
