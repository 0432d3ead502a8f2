// The reachability check: the installer description must answer before
// anything is downloaded or checked further.
#pragma once

#include <string>

#include "installer/flow/stage_result.h"
#include "installer/flow/wrapper_state.h"

// True when `url` names a Windows Installer package: longer than 4 characters
// and ending in ".msi", ignoring case.
bool IsPackageUrl(const std::string& url);

// Asks options.descriptionUrl with a HEAD request. The run goes on when it
// answers (a proxy that wants authentication only switches the sponsor offer
// off). Otherwise it exits without the final clean-up, after the message
// unless silent (the driver lets the installation flag go). An interactive run
// without an answer shows the connection-help dialog and asks again while the
// user chooses Retry.
StageResult CheckDescriptionReachable(const RunOptions& options, SponsorOffer& sponsor);
