// CChangeFolder is the Destination Folder page (dialog 113): it shows the
// folder the runtime will be installed in and lets the user pick another one
// with the shell's folder browser. Next keeps the folder, Back returns to the
// welcome page, Cancel asks first.
#pragma once

#include <string>

#include "installer/wizard/dialog_win.h"

class CChangeFolder : public wizard::Dialog {
  public:
    // `installDirOption`: the INSTALLDIR option, empty when not given; then the
    // folder proposed is "<ProgramFilesDir>\Teko\tre1.8.0_40\".
    explicit CChangeFolder(const std::string& installDirOption);

    // The proposed, then the chosen folder.
    std::wstring folder;
    bool hideBack = false;

    // DoModal's results: 1 Next, 2 Cancel confirmed, 1029 Back.

  protected:
    BOOL OnInitDialog() override;
    void OnLayout() override;
    bool OnCommand(WORD id, WORD code, HWND control) override;
    HBRUSH OnCtlColorStatic(HDC dc, HWND control) override;

  private:
    void browse();
};

// "<ProgramFilesDir>\Teko\tre1.8.0_40\", or empty when the value cannot be read.
std::string DefaultInstallFolder();
