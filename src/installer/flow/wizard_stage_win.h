// The wizard stage of an interactive run, after the download: the welcome page
// again, and the Change Folder page when it was asked for.
#pragma once

#include "installer/flow/stage_result.h"
#include "installer/flow/wrapper_state.h"

// A cancel ends the run after the final clean-up; the folder chosen goes to
// state.installation.
StageResult RunWizard(const RunOptions& options, WrapperState& state);
