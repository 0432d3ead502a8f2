// The driver's download stages: package choice and paths, the silent download,
// its checks and uncompression, the download-only stop and the signature check
// of the runtime package.
#pragma once

#include "installer/exit_codes.h"

struct WrapperState;

struct DownloadStagesResult {
    bool exit = false;          // leave WinMain with `code`
    bool finalCleanup = false;  // ... after the final clean-up
    int code = 0;
};

// Runs the stages: a silent run downloads on this thread, an interactive one in
// the download dialog (with the welcome page). The packages' paths, the base
// URL and the welcome page's folder choice go to `state`.
DownloadStagesResult RunDownloadStages(WrapperState& state);
