#include "installer/flow/install_flag_win.h"

#include "foundation/win.h"

#include <shlwapi.h>

#include "foundation/all_utils.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "installer/common/install_paths_win.h"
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

bool IsInstallFlagHeld(const std::string& path) {
    if (DeleteFileA(path.c_str())) {
        return false;
    }
    const DWORD error = GetLastError();
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
           error == ERROR_LOCK_VIOLATION;
}

bool SetInstallFlag() {
    std::string path;
    if (!GetInstallFlagPath(path)) {
        logit("Fail to get the file path for Teko install flag ");
        return false;
    }
    HANDLE flag = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (flag == INVALID_HANDLE_VALUE) {
        logit(tstrings::format("Fail to set installation flag, ErrorCode is %d",
                               static_cast<int>(GetLastError())));
        return false;
    }
    heldFlag().reset(flag);
    return true;
}

void ReleaseInstallFlag() { heldFlag().reset(); }
