// The driver's guards before anything is downloaded: another installation
// running, old Windows, the usage text, room on the disk. (The same or a newer
// build installed: existing_installation_win.h; the description's address:
// reachability_win.h.)
#pragma once

#include "installer/flow/stage_result.h"
#include "installer/flow/wrapper_state.h"

// The run ends (-1) when another installer holds the flag.
StageResult CheckNoOtherInstallation(const RunOptions& options);

// Windows XP and older get a warning; the installation goes on.
void WarnAboutOldWindows(const RunOptions& options);

// The usage text, unless the run is silent.
void ShowUsage(const RunOptions& options);

// Room for the downloads on the drive of the user's data folder; without it the
// run ends (-3) after the final clean-up.
StageResult CheckDiskSpace(const RunOptions& options);
