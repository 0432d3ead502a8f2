#include "installer/flow/install_flag_win.h"

#include "foundation/win.h"

#include <shlwapi.h>

#include "foundation/all_utils.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "installer/common/install_paths_win.h"
#include "platform/admin_only_win.h"
#include "platform/scoped_handle_win.h"

namespace {

const char kFlagFileName[] = "TEKO_INSTALL_FLAG";

UniqueHandle& heldFlag() {
    static UniqueHandle flag;
    return flag;
}

}  // namespace

bool GetInstallFlagPath(std::string& path) {
    std::string userData;
    if (!GetUserDataFolder(userData) || userData.size() >= MAX_PATH) {
        return false;
    }
    char buffer[MAX_PATH] = {};
    lstrcpynA(buffer, userData.c_str(), MAX_PATH);
    if (!PathAppendA(buffer, "\\Dovra\\") || !PathAppendA(buffer, "Teko\\") ||
        !PathAppendA(buffer, kFlagFileName)) {
        return false;
    }
    // Any program of the user can put a link in place of these folders: the
    // flag is then neither deleted nor made where it leads.
    std::string why;
    if (!CreateUserDataFolders(userData, {"Dovra", "Teko"}, why)) {
        LOG_WARNING("Not using the folders of the install flag: " + why);
        return false;
    }
    path = buffer;
    return true;
}

// The flag is deleted and made only through handles opened below the user's
// data folder, never through a link planted there after GetInstallFlagPath.
bool IsInstallFlagHeld(const std::string& path) {
    std::string userData;
    if (!GetUserDataFolder(userData)) return false;
    UniqueHandle flag;
    DWORD error = ERROR_SUCCESS;
    std::string why;
    const HeldPath::Step step =
        openBelow(userData, path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  OPEN_EXISTING, flag, why, error);
    if (step == HeldPath::Entered) {
        // Nobody holds it: a leftover, which goes.
        if (!deleteThroughHandle(flag.get(), why)) LOG_WARNING("Install flag left: " << why);
        return false;
    }
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
           error == ERROR_LOCK_VIOLATION;
}

bool SetInstallFlag() {
    std::string path;
    std::string userData;
    if (!GetInstallFlagPath(path) || !GetUserDataFolder(userData)) {
        logit("Fail to get the file path for Teko install flag ");
        return false;
    }
    UniqueHandle flag;
    DWORD error = ERROR_SUCCESS;
    std::string why;
    if (openBelow(userData, path, GENERIC_READ | GENERIC_WRITE | DELETE, 0, CREATE_NEW, flag, why,
                  error, FILE_FLAG_DELETE_ON_CLOSE) != HeldPath::Entered) {
        if (!why.empty()) LOG_WARNING(why);
        logit(tstrings::format("Fail to set installation flag, ErrorCode is %d",
                               static_cast<int>(error)));
        return false;
    }
    heldFlag() = std::move(flag);
    return true;
}

void ReleaseInstallFlag() { heldFlag().reset(); }
