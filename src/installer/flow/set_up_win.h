// What the run starts from, before its options: the common controls, the
// versions installed before, the installer description's address.
#pragma once

#include <string>

#include "installer/flow/wrapper_state.h"

// The common controls of the dialogs; a failure is logged and the run goes on.
void InitializeCommonControls();

// The versions that the pings report as "before this installation".
void FindOlderVersions(PriorInstallation& before);

// A registry override of the description address, or the built-in one.
std::string DescriptionUrl();
