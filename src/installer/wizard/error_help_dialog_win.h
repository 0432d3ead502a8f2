// CErrorHelpDialog is the connection-error dialog (dialog 109): a message, a
// red help address that opens in the browser when clicked, Retry and Cancel.
#pragma once

#include "installer/wizard/dialog_win.h"

class CErrorHelpDialog : public wizard::Dialog {
  public:
    CErrorHelpDialog();

    // String id of the message shown.
    UINT messageId = 0;

    // DoModal's results: 1 Retry, 2 Cancel.

  protected:
    BOOL OnInitDialog() override;
    void OnLayout() override;
    bool OnCommand(WORD id, WORD code, HWND control) override;
    HBRUSH OnCtlColorStatic(HDC dc, HWND control) override;
    HBRUSH OnCtlColorDlg(HDC dc) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;
};
