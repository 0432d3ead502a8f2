// CWelcomeDialog is the welcome page (dialog 110): the promotional text, the
// links to the data-collection and licence pages, the "Change destination
// folder" box, Install and Cancel. Cancel asks first and, when the user
// confirms, records InstallStatus "decline".
#pragma once

#include "installer/wizard/dialog_win.h"

class CWelcomeDialog : public wizard::Dialog {
  public:
    CWelcomeDialog();

    // In: the box's preset; out: its state when the page ended with Install.
    bool changeFolder = false;
    // The box is hidden.
    bool hideChangeFolder = false;

    // DoModal's results: 1 Install, 2 Cancel confirmed.

  protected:
    BOOL OnInitDialog() override;
    void OnLayout() override;
    bool OnCommand(WORD id, WORD code, HWND control) override;
    HBRUSH OnCtlColorStatic(HDC dc, HWND control) override;
};

// Asks "Are you sure you want to cancel ...?" over `owner`; true for Yes.
bool ConfirmCancel(HWND owner);

// Writes InstallStatus "decline" under HKLM\SOFTWARE\TekoSoft (the key is
// created when missing).
void RecordDecline();
