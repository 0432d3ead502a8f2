// The driver's download stages: package choice and paths, the download (on
// this thread when silent, in the download dialog with the welcome page
// otherwise), the checks and uncompression of what was downloaded, the
// download-only stop and the signature check of the runtime package.
#pragma once

#include "installer/flow/stage_result.h"
#include "installer/flow/wrapper_state.h"

// Runs the stages. The packages' paths, holds and base URL go to
// state.downloads, the description's options and the welcome page's folder
// choice to state.installation, the sponsor library and its checks to
// state.sponsor, a failure to state.outcome.
StageResult RunDownloadStages(const RunOptions& options, WrapperState& state);
