// Folders of the installer's own files.
#pragma once

#include <string>

// The user's LocalAppDataLow folder on Windows Vista and later, the roaming
// application data folder before; false when Windows cannot tell.
bool GetUserDataFolder(std::string& folder);
