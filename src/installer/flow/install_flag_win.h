// The installation-in-progress flag: a file that the running installer holds
// open without sharing and with delete-on-close, so that a second installer
// cannot delete it and the file vanishes when the holder ends, even if it crashes.
#pragma once

#include <string>

// UserDataFolder\Dovra\Teko\TEKO_INSTALL_FLAG; creates the two folders through
// no link or junction (false, with a WARNING record, at one).
bool GetInstallFlagPath(std::string& path);

// True when deleting the flag at `path` fails because another process holds it
// (errors 5, 32 or 33). A stale flag left by nobody is deleted.
bool IsInstallFlagHeld(const std::string& path);

// Creates and holds the flag until ReleaseInstallFlag.
bool SetInstallFlag();

// Closes the flag, which deletes it. Harmless when no flag is held.
void ReleaseInstallFlag();
