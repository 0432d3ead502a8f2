// The driver's options: the configuration object built and loaded from the
// command line, the run state read from it, the configuration error test
// switch, the options passed on to Windows Installer, and the export and
// restore of the runtime configuration around the installation.
#pragma once

#include "installer/flow/wrapper_state.h"

// Builds the configuration into state.configuration and loads it from
// `commandLine` (GetCommandLineW's form), then reads the run state from it.
// False when either fails: the caller exits -80 without the final clean-up.
bool LoadOptions(WrapperState& state, const wchar_t* commandLine);

// TEST_CONFIG_FILE_ERRORS: shows that configuration error (unless silent);
// true when it ran, and the caller then exits 0 without the final clean-up.
bool RunConfigErrorTestSwitch(const WrapperState& state);

// MSI_CMDLINE and CMDLINE go to the installer options; a native 64-bit
// process shows no verify page.
void AddPassThroughOptions(WrapperState& state);

// Writes the settings the runtime keeps; false when that failed (logged), and
// the caller then ends the process at once with exit code 0.
bool ExportRuntimeConfiguration(WrapperState& state);
// Puts the runtime configuration file back after a failed installation.
void RestoreRuntimeConfiguration(WrapperState& state);
