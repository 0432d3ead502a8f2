#include "installer/packages/package_paths_win.h"

#include "foundation/win.h"

#include <vector>

#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "installer/flow/install_paths_win.h"
#include "installer/product_settings.h"
#include "platform/admin_only_win.h"

namespace {

std::string& downloadFolder() {
    static std::string folder;
    return folder;
}

// Creates the folders `names`, each in the one before, below the user's data
// folder (itself created where missing, as the system names it). Any program
// of the user can put a link or junction among them: the walk stops there and
// creates nothing where it leads; the file operations that follow refuse it too.
void createBelow(const std::string& userData, const std::vector<std::string>& names) {
    CreateDirectoryA(userData.c_str(), nullptr);
    HeldPath held(tstrings::fromAnsi(userData));
    std::string why;
    for (const std::string& name : names) {
        if (held.enter(tstrings::fromAnsi(name), true, false, why, false) != HeldPath::Entered) {
            LOG_WARNING("Not creating the download folders: " + why);
            return;
        }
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
    folder = tstrings::format("%s\\Dovra\\Teko\\AU\\", userData.c_str());
    path = tstrings::format("%s%s", folder.c_str(), kAutoUpdatePackage);
    return true;
}
