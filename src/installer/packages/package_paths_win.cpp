#include "installer/packages/package_paths_win.h"

#include "foundation/win.h"

#include "foundation/tstrings.h"
#include "installer/flow/install_paths_win.h"
#include "product/product_settings.h"

namespace {

std::string& downloadFolder() {
    static std::string folder;
    return folder;
}

void createFolder(const std::string& path) { CreateDirectoryA(path.c_str(), nullptr); }

}  // namespace

bool BuildPackagePath(std::string& path, std::string& folder, const std::string& name,
                      bool runtime64) {
    std::string dir;
    if (!GetUserDataFolder(dir)) {
        return false;
    }
    createFolder(dir);
    dir += "\\Dovra\\";
    createFolder(dir);
    dir += "Teko\\";
    createFolder(dir);
    dir = runtime64 ? tstrings::format("%s%s%s_x64", dir.c_str(), product::kPackageNamePrefix,
                                       product::kRuntimeVersion)
                    : tstrings::format("%s%s%s", dir.c_str(), product::kPackageNamePrefix,
                                       product::kRuntimeVersion);
    createFolder(dir);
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
    createFolder(userData + "\\Dovra");
    createFolder(userData + "\\Dovra\\Teko");
    folder = tstrings::format("%s\\Dovra\\Teko\\AU\\", userData.c_str());
    createFolder(folder);
    path = tstrings::format("%s%s", folder.c_str(), kAutoUpdatePackage);
    return true;
}
