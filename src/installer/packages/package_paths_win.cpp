/*
 * Works out where a downloaded package is to be stored and creates the folders on the way. Both
 * builders take the user's data folder, hand its subfolder names to createBelow and then compose
 * the paths as text, whether or not the folders came into being. BuildPackagePath also records its
 * folder in one process-wide string, which DownloadFolder reads back.
 */
#include "installer/packages/package_paths_win.h"

#include "foundation/win.h"

#include <vector>

#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "installer/common/install_paths_win.h"
#include "product/product_settings.h"

namespace {

std::string& downloadFolder() {
    static std::string folder;
    return folder;
}

// The file operations that follow a refusal refuse the link too.
void createBelow(const std::string& userData, const std::vector<std::string>& names) {
    std::string why;
    if (!CreateUserDataFolders(userData, names, why)) {
        LOG_WARNING("Not creating the download folders: " + why);
    }
}

}  // namespace

bool BuildPackagePath(std::string& path, std::string& folder, const std::string& name,
                      bool runtime64) {
    std::string userData;
    if (!GetUserDataFolder(userData)) {
        return false;
    }
    const std::string leaf =
        runtime64
            ? tstrings::format("%s%s_x64", product::kPackageNamePrefix, product::kRuntimeVersion)
            : tstrings::format("%s%s", product::kPackageNamePrefix, product::kRuntimeVersion);
    createBelow(userData, {"Dovra", "Teko", leaf});
    const std::string dir = userData + "\\Dovra\\Teko\\" + leaf;
    // Only this builder records its folder; BuildAutoUpdatePath leaves the record alone.
    downloadFolder() = dir;
    folder = dir;
    path = tstrings::format("%s\\%s.msi", dir.c_str(), name.c_str());
    return true;
}

const std::string& DownloadFolder() { return downloadFolder(); }

bool BuildAutoUpdatePath(std::string& path, std::string& folder) {
    std::string userData;
    if (!GetUserDataFolder(userData)) {
        return false;
    }
    createBelow(userData, {"Dovra", "Teko", "AU"});
    // Unlike the runtime folder, this one ends in a backslash, so the file name is appended
    // without another.
    folder = tstrings::format("%s\\Dovra\\Teko\\AU\\", userData.c_str());
    path = tstrings::format("%s%s", folder.c_str(), kAutoUpdatePackage);
    return true;
}
