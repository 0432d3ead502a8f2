// Where the downloaded packages land: the runtime package in the download
// folder under the user's data folder, the auto-update package in its own.
#pragma once

#include <string>

// The auto-update package's file name, locally and on the server.
const char kAutoUpdatePackage[] = "au.msi";

// Builds "<UserDataFolder>\Dovra\Teko\tre1.8.0_40" ("..._x64" for the 64-bit
// runtime), creating each level through no link or junction (existing folders
// are fine; creation errors and links show later, when the file operations
// fail or refuse), stores it as the process's
// download folder and returns it in `folder`; `path` is "<folder>\<name>.msi".
// False only when the user's data folder is unknown.
bool BuildPackagePath(std::string& path, std::string& folder, const std::string& name,
                      bool runtime64);

// The folder that the last BuildPackagePath built (empty before).
const std::string& DownloadFolder();

// "<UserDataFolder>\Dovra\Teko\AU\" (created) and "<that>au.msi"; false when the
// user's data folder is unknown.
bool BuildAutoUpdatePath(std::string& path, std::string& folder);
