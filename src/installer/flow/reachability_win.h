// Stage 13: the installer description must answer before anything is
// downloaded or checked further.
#pragma once

#include <string>

struct WrapperState;

#include "installer/exit_codes.h"

// True when `url` names a Windows Installer package: longer than 4 characters
// and ending in ".msi", ignoring case.
bool IsPackageUrl(const std::string& url);

// Asks state.descriptionUrl with a HEAD request. 0: go on (a proxy that wants
// authentication only switches the sponsor offer off). Otherwise the exit code,
// after the message unless silent and with the installation flag released. An
// interactive run without an answer shows the connection-help dialog and asks
// again until the user cancels it.
int CheckDescriptionReachable(WrapperState& state);
