// CRestoreSecurityDialog is the completion pane that offers to restore the
// security prompts the user hid (dialog 120). Its check box starts from and
// goes back to the shared RestoreSecurityState; Back shows only when the
// plug-in pane came before it. Next ends it with 1, Back with 1029.
#pragma once

#include "installer/completion/completion_logic.h"
#include "installer/wizard/dialog_win.h"

class CRestoreSecurityDialog : public wizard::Dialog {
  public:
    explicit CRestoreSecurityDialog(completion::RestoreSecurityState& state);

  protected:
    BOOL OnInitDialog() override;
    void OnLayout() override;
    bool OnCommand(WORD id, WORD code, HWND control) override;
    HBRUSH OnCtlColorStatic(HDC dc, HWND control) override;

  private:
    completion::RestoreSecurityState& state_;
};
