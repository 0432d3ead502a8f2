/*
 * Finds msiexec.exe in the folder that the registry names, or in the system folder when that value
 * is missing, unreadable or empty.
 */
#include "platform/msiexec_win.h"

#include <stdexcept>

#include "foundation/file_path.h"
#include "platform/reg_key_win.h"
#include "platform/sys_info.h"

namespace {

const char kInstallerKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer";

}  // namespace

std::string MsiexecPath() {
    try {
        const RegKey installer(RegKey::localMachine(), kInstallerKey);
        const std::string folder = installer.queryString("InstallerLocation");
        // An empty folder is treated like a missing value, so the result still names a folder.
        if (!folder.empty()) {
            return joinPath(folder, "msiexec.exe");
        }
    } catch (const std::exception&) {
        // Windows XP has no such value: msiexec.exe is in the system folder.
    }
    return joinPath(SysInfo::getSystem32Dir(), "msiexec.exe");
}
