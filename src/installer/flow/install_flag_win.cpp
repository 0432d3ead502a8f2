#include "installer/flow/install_flag_win.h"

#include <aclapi.h>
#include <sddl.h>
#include <shlwapi.h>

#include <memory>

#include "foundation/logit.h"
#include "foundation/error_text.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "installer/common/install_paths_win.h"
#include "platform/admin_only_win.h"
#include "platform/scoped_handle_win.h"

namespace {

const char kFlagFileName[] = "TEKO_INSTALL_FLAG";
const wchar_t kFlagObjectName[] = L"Global\\TEKO_INSTALL_FLAG";
// Owned by Administrators, open to SYSTEM and Administrators alone.
const wchar_t kFlagObjectSddl[] = L"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)";
// What lets a program take the flag, hold it or change who may.
const ACCESS_MASK kFlagRights = SYNCHRONIZE | MUTEX_MODIFY_STATE | DELETE | WRITE_DAC |
                                WRITE_OWNER | GENERIC_ALL | GENERIC_EXECUTE | GENERIC_WRITE;

struct LocalFreer {
    void operator()(void* p) const { LocalFree(p); }
};

// notAnInstallFlagReason of an open object; a descriptor that cannot be read is a reason too.
std::string objectReason(HANDLE object) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = GetSecurityInfo(object, SE_KERNEL_OBJECT,
                                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                        nullptr, nullptr, nullptr, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) return failedCallText("GetSecurityInfo", error);
    std::unique_ptr<void, LocalFreer> owned(descriptor);
    return notAnInstallFlagReason(descriptor);
}

void warnNotAFlag(const std::string& reason) {
    LOG_WARNING("The object " << tstrings::toAnsi(kFlagObjectName)
                              << " is no installer's flag and is passed over: " << reason);
}

// Whether the installer's mutex `object` is owned by someone else now; a flag
// whose holder has ended (abandoned) is free.
bool ownedElsewhere(HANDLE object) {
    const DWORD waited = WaitForSingleObject(object, 0);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        ReleaseMutex(object);
        return false;
    }
    return waited == WAIT_TIMEOUT;
}

// Deletes a flag file that nobody holds; one that somebody holds stays (an
// older installer's, or any program's: it decides nothing).
void deleteLeftoverFlagFile(const std::string& path) {
    std::string userData;
    if (path.empty() || !GetUserDataFolder(userData)) return;
    UniqueHandle file;
    DWORD error = ERROR_SUCCESS;
    std::string why;
    if (openBelow(userData, path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  OPEN_EXISTING, file, why, error) == HeldPath::Entered &&
        !deleteThroughHandle(file.get(), why)) {
        LOG_WARNING("Install flag file left: " << why);
    }
}

}  // namespace

std::string notAnInstallFlagReason(PSECURITY_DESCRIPTOR descriptor) {
    return untrustedWriterReason(descriptor, kFlagRights);
}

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
    // flag file is then neither deleted nor made where it leads.
    std::string why;
    if (!CreateUserDataFolders(userData, {"Dovra", "Teko"}, why)) {
        LOG_WARNING("Not using the folders of the install flag: " + why);
        return false;
    }
    path = buffer;
    return true;
}

bool IsInstallFlagHeld(const std::string& path) {
    deleteLeftoverFlagFile(path);
    UniqueHandle object(
        OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE | READ_CONTROL, FALSE, kFlagObjectName));
    if (!object) {
        const DWORD error = GetLastError();
        // An installer's flag lets administrators in: one that does not is someone else's.
        if (error == ERROR_ACCESS_DENIED) warnNotAFlag("it refuses administrators");
        return false;
    }
    const std::string reason = objectReason(object.get());
    if (!reason.empty()) {
        warnNotAFlag(reason);
        return false;
    }
    return ownedElsewhere(object.get());
}

bool InstallFlag::take() {
    if (object_) {
        logit(tstrings::format("Fail to set installation flag, ErrorCode is %d",
                               static_cast<int>(ERROR_ALREADY_EXISTS)));
        return false;
    }
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kFlagObjectSddl, SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
        logit(tstrings::format("Fail to set installation flag, ErrorCode is %d",
                               static_cast<int>(GetLastError())));
        return false;
    }
    std::unique_ptr<void, LocalFreer> ownedDescriptor(descriptor);
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    UniqueHandle object(CreateMutexW(&attributes, TRUE, kFlagObjectName));
    const DWORD error = GetLastError();
    if (!object) {
        if (error != ERROR_ACCESS_DENIED) {
            logit(tstrings::format("Fail to set installation flag, ErrorCode is %d",
                                   static_cast<int>(error)));
            return false;
        }
        warnNotAFlag("it refuses administrators");
    } else if (error == ERROR_ALREADY_EXISTS) {
        const std::string reason = objectReason(object.get());
        if (!reason.empty()) {
            warnNotAFlag(reason);
            object.reset();
        } else {
            // An installer's flag: ours once its holder has let it go (or ended).
            const DWORD waited = WaitForSingleObject(object.get(), 0);
            if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
                logit(tstrings::format("Fail to set installation flag, ErrorCode is %d",
                                       static_cast<int>(ERROR_ALREADY_EXISTS)));
                return false;
            }
        }
    }
    object_ = std::move(object);
    makeFile();
    return true;
}

// The file that installers of older builds look for, held as they hold it.
void InstallFlag::makeFile() {
    std::string path;
    std::string userData;
    if (!GetInstallFlagPath(path) || !GetUserDataFolder(userData)) {
        logit("Fail to get the file path for Teko install flag ");
        return;
    }
    DWORD error = ERROR_SUCCESS;
    std::string why;
    if (openBelow(userData, path, GENERIC_READ | GENERIC_WRITE | DELETE, 0, CREATE_NEW, file_, why,
                  error, FILE_FLAG_DELETE_ON_CLOSE) != HeldPath::Entered) {
        LOG_WARNING("The install flag file for older installers is not made ("
                    << (why.empty() ? failedCallText("CreateFile", error) : why) << ")");
    }
}

void InstallFlag::release() {
    if (object_) ReleaseMutex(object_.get());
    object_.reset();
    file_.reset();
}
