#include "installer/flow/install_paths_win.h"

#include "foundation/win.h"

#include <shlobj.h>

#include "platform/sys_info.h"

bool GetUserDataFolder(std::string& folder) {
    char buffer[MAX_PATH] = {};
    bool found = false;
    if (SysInfo::osLevel() >= 2) {
        found = getLocalAppDataLowDir(buffer);
    } else {
        found = SUCCEEDED(
            SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer));
    }
    if (found) {
        folder = buffer;
    }
    return found;
}
