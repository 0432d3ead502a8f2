// Folders of the installer's own files.
#pragma once

#include <string>

// The user's LocalAppDataLow folder on Windows Vista and later, the roaming
// application data folder before; false when Windows cannot tell.
bool GetUserDataFolder(std::string& folder);

// The user's temporary folder (with its final "\\").
std::string GetUserTemporaryFolder();

// Deletes the file `path` below the user's data or temporary folder (a
// download) through a handle opened without following a link, junction or
// other reparse point on its way (deleteBelow): a refusal, or a path below
// neither folder, is logged as an ERROR and leaves the file. True when it is
// gone or was never there.
bool DeleteUserFile(const std::string& path);
