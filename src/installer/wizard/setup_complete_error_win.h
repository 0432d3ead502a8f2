// CSetupCompleteError is the page of a failed installation (dialog 118): the
// error code, a help text, a link to the help center and Close.
#pragma once

#include "installer/wizard/dialog_win.h"

class CSetupCompleteError : public wizard::Dialog {
  public:
    CSetupCompleteError();

    // Shown as "Error Code: %d".
    int errorCode = 0;

    // DoModal's result: 2 (Close).

  protected:
    BOOL OnInitDialog() override;
    void OnLayout() override;
    bool OnCommand(WORD id, WORD code, HWND control) override;
    HBRUSH OnCtlColorStatic(HDC dc, HWND control) override;
};
