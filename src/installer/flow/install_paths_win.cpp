/*
 * Finds the user's data folder for the running Windows and deletes files below it. DeleteUserFile
 * passes that folder to deleteBelow as the root; an unknown folder and a refusal both end in one
 * logged error.
 */
#include "installer/flow/install_paths_win.h"

#include "foundation/win.h"

#include <shlobj.h>

#include "foundation/logger.h"
#include "platform/admin_only_win.h"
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
    // `folder` keeps its old content when the lookup fails.
    if (found) {
        folder = buffer;
    }
    return found;
}

bool DeleteUserFile(const std::string& path) {
    std::string userData;
    std::string why;
    if (!GetUserDataFolder(userData)) {
        why = "the user's data folder is unknown";
    } else {
        const HeldPath::Step step = deleteBelow(userData, path, why);
        // Anything but a refusal counts as success, a file that was never there included.
        if (step != HeldPath::Refused) return true;
    }
    LOG_ERROR("Not deleting " << path << ": " << why);
    return false;
}
