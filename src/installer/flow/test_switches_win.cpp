/*
 * Shows at most one dialog, picked by a chain of configuration keys, and tells the driver whether
 * the run is over. The chain fixes the priority: with several keys enabled, the first match wins
 * and the others are ignored. Each dialog is modal, so the function returns only after it has
 * closed, and what the user pressed doesn't affect the result.
 */
#include "installer/flow/test_switches_win.h"

#include "config/install_config_keys.h"
#include "foundation/logit.h"
#include "installer/completion/completion_win.h"
#include "installer/completion/setup_complete_win.h"
#include "installer/wizard/change_folder_win.h"
#include "installer/wizard/error_help_dialog_win.h"
#include "installer/wizard/retry_splash_win.h"
#include "installer/wizard/setup_complete_error_win.h"
#include "installer/wizard/setup_progress_dialog_win.h"
#include "installer/wizard/welcome_dialog_win.h"
#include "progress/operation_sequence_win.h"
#include "resources/resource_ids.h"

namespace {

// The progress dialog's sample: the first operation running, so the bar moves.
void ShowProgressSample() {
    CSetupProgressDialog dialog(0);
    // Reported before DoModal, which blocks until the dialog closes; a report placed after it
    // would come too late to be seen.
    progress::ClientOperation(progress::kOperationSequenceSharedMemory).report(1);
    dialog.DoModal(nullptr);
}

}  // namespace

StageResult RunDialogTestSwitches(const RunOptions& options) {
    // The configuration is dereferenced unchecked, so this must run while options still owns it,
    // before the final clean-up releases it.
    const InstallConfigData& config = *options.configuration;
    if (config.IsEnabled(BoolKey::TestFinalDialog)) {
        logit("TEST_FINAL_DIALOG enabled.");
        completion::SetupCompleteData data;
        // The data is filled before the dialog is built from it, and processed only after the
        // dialog has closed.
        InitSetupCompleteData(data, true, options.showVerifyPage, true, 0);
        CSetupComplete dialog(data);
        dialog.DoModal(nullptr);
        ProcessSetupCompleteData(data, "");
    } else if (config.IsEnabled(BoolKey::TestSetupErrorDialog)) {
        logit("TEST_SETUPERROR_DIALOG enabled.");
        CSetupCompleteError dialog;
        dialog.errorCode = 0;
        dialog.DoModal(nullptr);
    } else if (config.IsEnabled(BoolKey::TestProgressDialog)) {
        logit("TEST_PROGRESS_DIALOG enabled.");
        ShowProgressSample();
    } else if (config.IsEnabled(BoolKey::TestWelcomeDialog)) {
        logit("TEST_WELCOME_DIALOG enabled.");
        CWelcomeDialog dialog;
        dialog.DoModal(nullptr);
    } else if (config.IsEnabled(BoolKey::TestChangeDialog)) {
        logit("TEST_CHANGE_DIALOG enabled.");
        CChangeFolder dialog(options.installDir);
        dialog.DoModal(nullptr);
    } else if (config.IsEnabled(BoolKey::TestErrorHelpDialog)) {
        logit("TEST_ERRORHELP_DIALOG enabled.");
        CErrorHelpDialog dialog;
        dialog.messageId = IDS_CONNECTION_SETTINGS;
        dialog.DoModal(nullptr);
    } else if (config.IsEnabled(BoolKey::TestRetrySplashDialog)) {
        logit("TEST_RETRYSPLASH_DIALOG enabled.");
        CRetrySplashScreen dialog;
        dialog.DoModal(nullptr);
    } else {
        // The one path on which the run continues: no switch was enabled and no dialog was shown.
        return StageResult::goOn();
    }
    return StageResult::exitWith(kExitTestSwitch);
}
