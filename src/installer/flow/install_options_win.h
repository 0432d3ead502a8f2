// The driver's options: the configuration object built and loaded from the
// command line, the run's options read from it, the configuration error test
// switch, the options passed on to Windows Installer, and the export and
// restore of the runtime configuration around the installation.
#pragma once

#include "installer/flow/stage_result.h"
#include "installer/flow/wrapper_state.h"

// Builds the configuration into options.configuration and loads it from
// `commandLine` (GetCommandLineW's form), then reads the options from it.
// Exits -80 without the final clean-up when either fails.
StageResult LoadOptions(RunOptions& options, const wchar_t* commandLine);

// TEST_CONFIG_FILE_ERRORS: shows that configuration error (unless silent);
// when it ran, the run exits 0 without the final clean-up.
StageResult RunConfigErrorTestSwitch(const RunOptions& options);

// MSI_CMDLINE and CMDLINE go to the installer options; a native 64-bit
// process shows no verify page (the last of the options read).
void AddPassThroughOptions(RunOptions& options, Installation& installation);

// Writes the settings the runtime keeps; false when that failed (logged).
bool ExportRuntimeConfiguration(const RunOptions& options);
// Puts the runtime configuration file back after a failed installation.
void RestoreRuntimeConfiguration(const RunOptions& options);
