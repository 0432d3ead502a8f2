// CRetrySplashScreen is the caption-less splash (dialog 2043) that says an
// earlier update is being completed. It has no buttons: Esc or WM_CLOSE end it.
#pragma once

#include "installer/wizard/dialog_win.h"

class CRetrySplashScreen : public wizard::Dialog {
  public:
    CRetrySplashScreen();

  protected:
    BOOL OnInitDialog() override;
    void OnLayout() override;
    bool OnCommand(WORD id, WORD code, HWND control) override;
    HBRUSH OnCtlColorStatic(HDC dc, HWND control) override;
};
