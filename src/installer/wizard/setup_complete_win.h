// CSetupComplete is the completion page of a successful interactive
// installation (dialog 117) in its plain layout: the success line, the note
// on updates with its link, optionally the raised security level, and Close.
#pragma once

#include "installer/wizard/dialog_win.h"

class CSetupComplete : public wizard::Dialog {
  public:
    CSetupComplete();

    bool showBack = false;        // panes came before this one
    bool showVerifyText = false;  // the verify-page sentence
    bool showMedToHigh = false;   // the raised security level and its link

    // DoModal's results: 2 Close, 1029 Back.

  protected:
    BOOL OnInitDialog() override;
    bool OnCommand(WORD id, WORD code, HWND control) override;
    HBRUSH OnCtlColorStatic(HDC dc, HWND control) override;
};
