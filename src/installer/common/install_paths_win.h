// Folders of the installer's own files.
#pragma once

#include <string>
#include <vector>

// The user's LocalAppDataLow folder on Windows Vista and later, the roaming
// application data folder before; false when Windows cannot tell.
bool GetUserDataFolder(std::string& folder);

// Creates the folders `names`, each in the one before, below the user's data
// folder `userData` (itself created where missing, as the system names it).
// Any program of the user can put a link or junction among them: the walk
// holds each folder, creates nothing where a link leads and returns false
// with `why` at the first folder that cannot be entered.
bool CreateUserDataFolders(const std::string& userData, const std::vector<std::string>& names,
                           std::string& why);

// The temporary folder of the user's profile (with its final "\"), as Windows
// makes it there ("AppData\Local\Temp", before Vista "Local Settings\Temp";
// made when missing), never the folder that TEMP or TMP name: those are the
// user's own settings. Empty, after an ERROR record, when it cannot be had.
std::string GetUserTemporaryFolder();

// Deletes the file `path` below the user's data or temporary folder (a
// download) through a handle opened without following a link, junction or
// other reparse point on its way (deleteBelow): a refusal, or a path below
// neither folder, is logged as an ERROR and leaves the file. True when it is
// gone or was never there.
bool DeleteUserFile(const std::string& path);
