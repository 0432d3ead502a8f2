// CTekoPluginDialog is the completion pane that tells the user that runtime
// content is switched off in web browsers and how to switch it on (dialog
// 119). It only goes on: Next ends it with 1; Esc and the close box do
// nothing.
#pragma once

#include "installer/wizard/dialog_win.h"

class CTekoPluginDialog : public wizard::Dialog {
  public:
    CTekoPluginDialog();

  protected:
    BOOL OnInitDialog() override;
    bool OnCommand(WORD id, WORD code, HWND control) override;
    HBRUSH OnCtlColorStatic(HDC dc, HWND control) override;
};
