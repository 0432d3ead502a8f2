// CSetupComplete is the last completion pane of a successful interactive
// installation (dialog 117): the success line in its plain or sponsor layout,
// the note on updates with its link, optionally the raised security level,
// the verify sentence, and the browser-restart box with its warning. It shows
// and changes the SetupCompleteData it is given.
#pragma once

#include "installer/completion/completion_logic.h"
#include "installer/wizard/dialog_win.h"

class CSetupComplete : public wizard::Dialog {
  public:
    explicit CSetupComplete(completion::SetupCompleteData& data);

    // DoModal's results: 2 Close (also Esc, Enter, the close box), 1029 Back.

  protected:
    BOOL OnInitDialog() override;
    void OnLayout() override;
    bool OnCommand(WORD id, WORD code, HWND control) override;
    HBRUSH OnCtlColorStatic(HDC dc, HWND control) override;

  private:
    // Close: the restart box, or the restart question when it is unticked.
    void close();

    completion::SetupCompleteData& data_;
};
