/*
 * Connects the wizard's page logic to the real dialogs and turns its outcome into a StageResult.
 * runWizard decides which page comes next and calls back into WizardDialogs to show it; RunWizard
 * then copies the chosen folder and the result code into the state that later stages read.
 */
#include "installer/flow/wizard_stage_win.h"

#include "foundation/logit.h"
#include "foundation/tstrings.h"
#include "installer/flow/exit_ping_win.h"
#include "installer/wizard/change_folder_win.h"
#include "installer/wizard/welcome_dialog_win.h"
#include "installer/wizard/wizard_logic.h"

namespace {

// The welcome and Change Folder pages after the download.
class WizardDialogs : public wizard::WizardPages {
  public:
    explicit WizardDialogs(const Installation& installation) : installation_(installation) {}
    int showWelcome(bool& changeFolder) override {
        CWelcomeDialog dialog;
        dialog.changeFolder = changeFolder;
        const int result = static_cast<int>(dialog.DoModal(nullptr));
        changeFolder = dialog.changeFolder;
        return result;
    }
    int showChangeFolder(std::string& folder) override {
        // The page opens with the folder held in the installation. RunWizard stores a new choice
        // only after runWizard has returned, so showing the page twice starts from the same folder
        // both times.
        CChangeFolder dialog(installation_.installDir);
        const int result = static_cast<int>(dialog.DoModal(nullptr));
        folder = tstrings::toAnsi(dialog.folder);
        return result;
    }

  private:
    const Installation& installation_;
};

}  // namespace

StageResult RunWizard(const RunOptions& options, WrapperState& state) {
    WizardDialogs pages(state.installation);
    const wizard::WizardOutcome outcome =
        wizard::runWizard(pages, state.installation.changeFolderRequested);
    // Stored before the status is examined, so a chosen folder is kept even when the run ends
    // here.
    if (outcome.folderChosen) state.installation.installDir = outcome.folder;
    if (outcome.dlgStatus == wizard::kNext) return StageResult::goOn();
    // Set before the ping, which is handed the whole state. A result code of 0 sends no ping, but
    // the run still ends after the clean-up.
    state.outcome.resultCode = outcome.resultCode;
    if (state.outcome.resultCode != 0) {
        SendPingAtExit(state, options.configuration.get(), 0, 0);
    }
    logit(tstrings::format("Exited install ChangeFolder dialog: dlgStatus=%d, return=%d\n",
                           outcome.dlgStatus, state.outcome.resultCode));
    return StageResult::exitAfterCleanup(state.outcome.resultCode);
}
