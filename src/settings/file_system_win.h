// Windows-only helpers of file_system_win.cpp that tests look at.
#pragma once

#include <string>

namespace settings_impl {

// The access list given to a new runtime configuration file: full access for
// the administrators, read access for the users group of the account domain of
// the process's user and for everyone. Empty when the user cannot be found.
std::wstring protectedFileSddl();

}  // namespace settings_impl
