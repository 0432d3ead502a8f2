// Stage 13: the installer description must answer before anything is
// downloaded or checked further.
#pragma once

#include <string>

struct WrapperState;

// Exit codes of the check.
const int kExitDescriptionUnreachable = -1;  // not found (not a package address), or no answer
const int kExitPackageNotFound = -7;         // an address of a package (".msi") was not found

// True when `url` names a Windows Installer package: longer than 4 characters
// and ending in ".msi", ignoring case.
bool IsPackageUrl(const std::string& url);

// Asks state.descriptionUrl with a HEAD request. 0: go on (a proxy that wants
// authentication only switches the sponsor offer off). Otherwise the exit code,
// after the message unless silent and with the installation flag released. An
// interactive run without an answer shows the connection-help dialog and asks
// again until the user cancels it.
int CheckDescriptionReachable(WrapperState& state);
