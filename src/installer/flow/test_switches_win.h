// The test switches of the dialogs: each shows one dialog of the flow with
// sample data, so that a person or a test can look at it in any UI language.
#pragma once

#include "installer/flow/stage_result.h"
#include "installer/flow/wrapper_state.h"

// Runs the first enabled switch of TEST_FINAL_DIALOG, TEST_SETUPERROR_DIALOG,
// TEST_PROGRESS_DIALOG, TEST_WELCOME_DIALOG, TEST_CHANGE_DIALOG,
// TEST_ERRORHELP_DIALOG and TEST_RETRYSPLASH_DIALOG (in that order); when one
// ran, the run exits 0 without the final clean-up.
StageResult RunDialogTestSwitches(const RunOptions& options);
