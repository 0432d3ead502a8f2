/*
 * Finds the user's data and temporary folders, creates folders in them and deletes files below
 * them. Creation walks down through a HeldPath and deletion goes through deleteBelow.
 * DeleteUserFile takes the data folder if the path lies in it and otherwise falls back to the
 * temporary folder, which that lookup creates when missing.
 */
#include "installer/common/install_paths_win.h"

#include "foundation/win.h"

#include <shlobj.h>

#include "foundation/logger.h"
#include "foundation/tstrings.h"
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
    if (found) {
        folder = buffer;
    }
    return found;
}

bool CreateUserDataFolders(const std::string& userData, const std::vector<std::string>& names,
                           std::string& why) {
    // The result is ignored because the call also fails when the folder already exists.
    CreateDirectoryA(userData.c_str(), nullptr);
    HeldPath held(tstrings::fromAnsi(userData));
    for (const std::string& name : names) {
        // `held` moves down with each step, so the names form a chain: "A", "B" gives
        // userData\A\B, not two siblings.
        if (held.enter(tstrings::fromAnsi(name), true, false, why, false) != HeldPath::Entered) {
            return false;
        }
    }
    return true;
}

std::string GetUserTemporaryFolder() {
    // TEMP and TMP are the user's to set (HKCU\Environment) and could name a
    // folder of administrators' files: the elevated run keeps its own files in
    // the temporary folder that Windows makes in the profile, made if missing.
    try {
        std::string why;
        if (!CreateUserDataFolders(SysInfo::getUserProfileDir(), SysInfo::profileTempFolderNames(),
                                   why)) {
            LOG_ERROR("The temporary folder of the profile cannot be used: " << why);
            return std::string();
        }
        return SysInfo::getProfileTempDir() + "\\";
    } catch (const std::exception& e) {
        LOG_ERROR("The temporary folder of the profile is unknown: " << e.what());
        return std::string();
    }
}

namespace {

// Compares text without regard to case. With folder "C:\Data\", trimmed to 7 characters,
// "c:\data\x.msi" is below it; "C:\Database\x" is not, as its character 7 is "b", nor is the
// folder itself.
bool isBelow(const std::string& folder, const std::string& path) {
    std::string start = folder;
    while (!start.empty() && (start.back() == '\\' || start.back() == '/')) start.pop_back();
    return !start.empty() && path.size() > start.size() &&
           (path[start.size()] == '\\' || path[start.size()] == '/') &&
           lstrcmpiA(path.substr(0, start.size()).c_str(), start.c_str()) == 0;
}

}  // namespace

bool DeleteUserFile(const std::string& path) {
    std::string folder;
    if (!GetUserDataFolder(folder) || !isBelow(folder, path)) folder = GetUserTemporaryFolder();
    std::string why;
    // Anything but a refusal counts as success, including a file that was never there.
    if (deleteBelow(folder, path, why) != HeldPath::Refused) return true;
    LOG_ERROR("Not deleting " << path << ": " << why);
    return false;
}
