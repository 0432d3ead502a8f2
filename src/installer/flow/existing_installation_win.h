// What the installer decides from the runtimes already on the machine: whether
// this is a family upgrade, and whether an installed copy of this release must
// stop the installation or be removed first.
#pragma once

#include <string>

#include "installer/flow/stage_result.h"
#include "platform/msiexec_win.h"

// 1 when the newest runtime of the installer's architecture is of an older family.
int IsThisAFamilyUpgrade();

// Goes on, or exits without the final clean-up: 0 when a newer build is
// installed; when this version was installed statically and this run is not
// static, 0 after the message (interactive) or -1 (silent).
StageResult CheckExistingInstallation(bool staticInstall, bool silent);

// The release's registry key opens; `keyName` receives the release ("1.8.0_40").
bool IsSameTREVersionInstalled(std::string& keyName);
// Its BuildNumber is at most this installer's build; unreadable counts as newer.
bool IsSameOrOlderBuildInstalled(const std::string& keyName);
// The installed copy of `version` in the given view was installed statically.
bool IsVersionStatic(const std::string& version, bool view64);
// Removes the installed copy of `version` with msiexec; its exit code, or 0 when
// the product is not installed.
int CheckGUIDAndUninstall(const std::string& version, int architecture, bool view64, bool silent);
