/*
 * Compares the runtimes already on the machine with the release being installed and clears the way
 * for it. CheckExistingInstallation drives the work in a fixed order: the release's registry key
 * must open, its BuildNumber is compared, the static mark is looked up, and only then is the old
 * copy removed with msiexec. The key name found in the first step feeds the later ones.
 * IsThisAFamilyUpgrade stands apart from that path and only reads.
 */
#include "installer/flow/existing_installation_win.h"

#include "foundation/win.h"

#include <cstdlib>
#include <stdexcept>

#include "foundation/logit.h"
#include "foundation/file_path.h"
#include "foundation/log_exception.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "installer/common/exit_codes.h"
#include "installer/common/messages_win.h"
#include "platform/executor_win.h"
#include "platform/reg_key_win.h"
#include "platform/sys_info.h"
#include "platform/teko_environment.h"
#include "product/product_settings.h"
#include "resources/resource_ids.h"
#include "scrub/tcleaner.h"

namespace {

const char kRuntimeKeyPrefix[] = "SOFTWARE\\TekoSoft\\Teko Runtime Environment\\";
const char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

int installerArchitecture() { return SysInfo::isNative64BitProcess() ? 64 : 32; }

// Opens a key of the process's own view, logging failures other than "missing".
bool openRuntimeKey(const std::string& keyName, RegKey& key, bool logMissing) {
    const std::string path = kRuntimeKeyPrefix + keyName;
    const LONG result = RegKey::open(RegKey::localMachine(), path, RegKey::OpenForRead, key);
    // IsSameTREVersionInstalled passes false for logMissing, because a machine without the release
    // is an ordinary case there. IsSameOrOlderBuildInstalled passes true, since its caller has
    // already seen the key.
    if (result != ERROR_SUCCESS && (logMissing || result != ERROR_FILE_NOT_FOUND)) {
        LOG_ERROR(tstrings::format("Error Opening registry key %s: %d", path.c_str(),
                                   static_cast<int>(result)));
    }
    return result == ERROR_SUCCESS;
}

}  // namespace

// The 0 handed to guarded is the answer when the lookup throws, so an error counts as "no
// upgrade". No installed runtime, the same family and a newer family give 0 as well.
int IsThisAFamilyUpgrade() {
    return guarded(TDS_CATCH_SITE, 0, [&] {
        const auto newest = latestInstalled(TekoEnvironment::installedTre(installerArchitecture()));
        if (newest && newest->version.family() < TekoVersion(product::kRuntimeVersion).family()) {
            LOG_INFO("This is a Family Upgrade install");
            return 1;
        }
        return 0;
    });
}

bool IsSameTREVersionInstalled(std::string& keyName) {
    RegKey key;
    if (!openRuntimeKey(product::kRuntimeVersion, key, false)) {
        LOG_INFO("No same version TRE exists");
        return false;
    }
    // Written only on success; on false the caller's string is left as it was.
    keyName = product::kRuntimeVersion;
    LOG_INFO(tstrings::format("TRE with same version %s exists on the system", keyName.c_str()));
    return true;
}

bool IsSameOrOlderBuildInstalled(const std::string& keyName) {
    RegKey key;
    if (!openRuntimeKey(keyName, key, true)) {
        return false;
    }
    char value[64] = {};
    // One byte is held back because registry text may be stored without its terminator: the zeroed
    // last byte then still ends the string for strtol. A value longer than 63 bytes makes the
    // query fail and so counts as newer.
    DWORD size = sizeof value - 1;
    DWORD type = 0;
    const LONG result = RegQueryValueExA(key.handle(), "BuildNumber", nullptr, &type,
                                         reinterpret_cast<BYTE*>(value), &size);
    if (result != ERROR_SUCCESS) {
        LOG_ERROR(tstrings::format("TekoKey.QueryValue(BuildNumber, Value); failed: %d",
                                   static_cast<int>(result)));
        return false;
    }
    int build = 0;
    // A four-byte REG_DWORD is taken as a binary number, anything else as decimal text. strtol
    // stops at the first character that is no digit, so "26" gives 26, while "not a number" leaves
    // end at the start of the buffer and is refused.
    if (type == REG_DWORD && size == sizeof(DWORD)) {
        build = static_cast<int>(*reinterpret_cast<DWORD*>(value));
    } else {
        char* end = nullptr;
        build = static_cast<int>(std::strtol(value, &end, 10));
        if (end == value) {
            // Not a number: nothing says the installed build is not newer.
            LOG_ERROR(tstrings::format("TekoKey.QueryValue(BuildNumber, Value); failed: %d",
                                       static_cast<int>(ERROR_INVALID_DATA)));
            return false;
        }
    }
    // An equal build passes, so the same build can be installed again over itself. With an
    // installer of build 26, 25 and 26 return true and 27 returns false.
    if (build <= product::kBuildNumber) {
        LOG_INFO(tstrings::format("Existing build: %d is same/older than current build: %d", build,
                                  product::kBuildNumber));
        return true;
    }
    LOG_INFO(tstrings::format("Existing build: %d is newer than current build: %d", build,
                              product::kBuildNumber));
    return false;
}

bool IsVersionStatic(const std::string& version, bool view64) {
    return guarded(TDS_CATCH_SITE, false, [&] {
        const auto found = findInstalled(TekoEnvironment::installedTre(view64 ? 64 : 32), version);
        if (found) {
            return found->isStatic;
        }
        LOG_ERROR("cannot find TRE: " << version);
        return false;
    });
}

int CheckGUIDAndUninstall(const std::string& version, int architecture, bool view64, bool silent) {
    // Declared outside the guarded call so that a lookup that throws leaves it empty and ends in
    // the same early return as a product code that was not found.
    std::string productCode;
    guarded(TDS_CATCH_SITE, [&] {
        productCode =
            tscrub::TCleaner::getProductGUID(version, architecture, tscrub::TCleaner::PlainGuid);
    });
    if (productCode.empty()) {
        LOG_ERROR("GUID not found " << GetLastError());
        return 0;
    }
    // The uninstall entry is looked for in the registry view that matches the copy's width.
    // Without an entry msiexec is not started, so a result of 0 means either "removed" or "nothing
    // to remove".
    const RegKey& root = view64 ? RegKey::localMachine64() : RegKey::localMachine32();
    if (!RegKey::exists(root, kUninstallKey + productCode)) {
        return 0;
    }
    // /qn removes without any window; /qb! shows a basic progress window without a Cancel button.
    const std::string arguments =
        tstrings::format(" /x %s", productCode.c_str()) + (silent ? " /qn" : " /qb!");
    const int code =
        static_cast<int>(Executor::ExecProcessWaitForFinish(MsiexecPath(), arguments, true));
    if (code != 0) {
        LOG_ERROR(tstrings::format("uninstall %s of %s failed.  ErrorCode: %d", version.c_str(),
                                   productCode.c_str(), code));
        LOG_ERROR("Uninstall existing TRE failed " << code);
    }
    return code;
}

StageResult CheckExistingInstallation(bool staticInstall, bool silent) {
    std::string keyName;
    if (!IsSameTREVersionInstalled(keyName)) {
        return StageResult::goOn();
    }
    // Also taken when BuildNumber cannot be read, so a copy of unknown build is never removed by
    // this run.
    if (!IsSameOrOlderBuildInstalled(keyName)) {
        if (!silent) {
            ShowMessage(LoadResourceText(IDS_NEWER_BUILD_EXISTS), IDS_NEWER_VERSION_CAPTION,
                        MB_ICONERROR);
        }
        LOG_INFO("A newer TRE  build already exists. Exit install");
        return StageResult::exitWith(kExitNewerBuildInstalled);
    }
    const bool view64 = SysInfo::isNative64BitProcess();
    // A static run passes this test and goes on to replace the static copy. A version missing from
    // the list of installed runtimes counts as not static and goes on too.
    if (IsVersionStatic(keyName, view64) && !staticInstall) {
        if (!silent) {
            ShowMessage(LoadResourceText(IDS_CANNOT_REINSTALL_STATIC),
                        IDS_UNABLE_TO_REINSTALL_CAPTION, MB_ICONERROR);
            return StageResult::exitWith(kExitStaticCopyNotReinstalled);
        }
        return StageResult::exitWith(kExitStaticCopyInstalled);
    }
    // The exit code is not looked at: a failed removal is logged by the callee and the
    // installation still goes on.
    CheckGUIDAndUninstall(keyName, installerArchitecture(), view64, silent);
    return StageResult::goOn();
}
