// The installation stage: the sponsor offer, Windows Installer with the
// progress dialog of an interactive run, the auto-update component, the
// accepted offer's deployment, the removal of out-of-date runtimes and a result
// page (interactive), and the final ping.
#pragma once

#include "installer/flow/stage_result.h"
#include "installer/flow/wrapper_state.h"

// However it goes, the run then ends after the final clean-up (with the code of
// the first failure, Windows Installer's included); an abandoned sponsor offer
// ends it before anything is installed.
StageResult RunInstallation(const RunOptions& options, WrapperState& state);
