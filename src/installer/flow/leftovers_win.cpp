#include "installer/flow/leftovers_win.h"

#include "foundation/win.h"

#include <wininet.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "foundation/logit.h"
#include "foundation/error_text.h"
#include "foundation/file_path.h"
#include "foundation/log_exception.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "installer/common/install_paths_win.h"
#include "metrics/install_metrics_win.h"
#include "platform/admin_only_win.h"
#include "platform/file_utils_win.h"
#include "platform/reg_key_win.h"
#include "platform/sys_info.h"
#include "product/product_settings.h"

namespace {

const char kPolicyKey[] = "SOFTWARE\\TekoSoft\\Teko Update\\Policy";
const char* const kLaunchers[] = {"teko.exe", "tekow.exe", "tekows.exe"};
const char* const kUpdaterPolicyValues[] = {
    "LocalFileName", "InstallOptions",    "UpdateDescription",  "UpdateTitle1",
    "UpdateTitle2",  "UpdateMoreInfoUrl", "BalloonTitle",       "BalloonTip",
    "DlgCaption",    "MoreInfoTxt",       "PreDownld",          "UrlInfo",
    "NumTries",      "LastUDCheckTime",   "VersionXmlChecksum", "Country"};

// Deletes a file in a folder that a user can change (theirs, or one below the
// common application data folder): its folders are walked from the drive's
// root without following a link or junction (a user could point one at a
// system folder) and held meanwhile; the file is deleted through the handle
// that was checked, never by its name again. A file that cannot be deleted stays: a deletion
// scheduled for the next start would follow whatever links lie there then.
void deleteWithoutLinks(const std::string& path) {
    std::wstring wide = tstrings::fromAnsi(path);
    std::vector<wchar_t> longPath(32768, L'\0');
    const DWORD n =
        GetLongPathNameW(wide.c_str(), longPath.data(), static_cast<DWORD>(longPath.size()));
    if (n == 0) return;  // nothing there
    if (n < longPath.size()) wide.assign(longPath.data(), n);
    if (wide.size() < 4 || wide[1] != L':' || wide[2] != L'\\') return;
    std::vector<std::wstring> parts;
    for (size_t start = 3; start < wide.size();) {
        const size_t end = std::min(wide.find(L'\\', start), wide.size());
        if (end > start) parts.push_back(wide.substr(start, end - start));
        start = end + 1;
    }
    if (parts.empty()) return;
    HeldPath held(wide.substr(0, 3));
    std::string why;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const HeldPath::Step step = held.enter(parts[i], false, false, why);
        if (step == HeldPath::Missing) return;
        if (step == HeldPath::Refused) {
            LOG_WARNING("The file " << path << " is left: " << why);
            return;
        }
    }
    UniqueHandle file;
    DWORD error = 0;
    const HeldPath::Step step =
        held.open(parts.back(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  OPEN_EXISTING, false, file, why, error);
    if (step == HeldPath::Missing) return;
    if (step == HeldPath::Refused) {
        LOG_WARNING("The file " << path << " is left: " << why);
        return;
    }
    // Through the handle that was checked: the name may lead elsewhere by now.
    if (!deleteThroughHandle(file.get(), why)) {
        LOG_ERROR("DeleteFile(" << path << ") failed: " << why);
    }
}

// The update scheduler runs as the user and leaves its version document in the
// temporary folder of the user's profile: only a file of that user's there is
// the scheduler's to be deleted, through the handle that was checked.
void deleteSchedulersFile(const std::string& folder, const std::string& name) {
    const std::string path = folder + name;
    UniqueHandle file;
    DWORD error = 0;
    std::string why;
    const HeldPath::Step step =
        openBelow(folder, path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  OPEN_EXISTING, file, why, error);
    if (step == HeldPath::Missing) return;
    if (step == HeldPath::Entered) {
        const std::string reason = notOwnedByThisUserReason(file.get());
        if (!reason.empty()) {
            why = path + " " + reason;
        } else if (deleteThroughHandle(file.get(), why)) {
            return;
        }
    }
    LOG_WARNING("The file " << path << " is left: " << why);
}

bool endsWithIgnoringCase(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return text.size() > n && lstrcmpiA(text.c_str() + text.size() - n, suffix) == 0;
}

// A launcher of 8u20 or later belongs to a runtime that installs its own.
bool isNewLauncher(const FileUtils::FileVersion& v) {
    return v.major >= 9 || (v.major >= 8 && v.build >= 20);
}

// 31·h + c over the URL's characters other than blanks and tabs, c signed.
unsigned urlHash(const std::string& url) {
    unsigned h = 0;
    for (char c : url) {
        if (c != ' ' && c != '\t') {
            h = 31 * h + static_cast<unsigned>(static_cast<int>(static_cast<signed char>(c)));
        }
    }
    return h;
}

void deleteValue(const RegKey& root, const std::string& keyPath, const char* name) {
    RegKey key;
    if (RegKey::open(root, keyPath, RegKey::OpenToSetValues, key) == ERROR_SUCCESS) {
        key.deleteValue(name);
    }
}

}  // namespace

void DeleteStaleBaseImages() {
    for (int arch : {32, 64}) {
        guarded(TDS_CATCH_SITE, [&] {
            deleteWithoutLinks(
                joinPath(getPatchCache(arch), std::string("baseimage") + product::kFamilyText));
        });
    }
}

std::string ChoosePackageName() {
    const std::string prefix = std::string(product::kPackageNamePrefix) + product::kRuntimeVersion;
    // The cached base image counts only when nobody but administrators could
    // have made its marker (or a folder on the way to it).
    const bool patchBase = guarded(TDS_CATCH_SITE, false, [] {
        const std::string marker = getPatchCache(SysInfo::isNative64BitProcess() ? 64 : 32) +
                                   "\\baseimagefam" + product::kFamilyText;
        UniqueHandle found;
        DWORD error = ERROR_SUCCESS;
        std::string why;
        const HeldPath::Step step =
            openBelow(SysInfo::getCommonAppDataDir(), marker, 0,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, found,
                      why, error, FILE_FLAG_BACKUP_SEMANTICS, true);
        if (step == HeldPath::Refused) LOG_WARNING("The cached base image is ignored: " << why);
        return step == HeldPath::Entered;
    });
    return prefix + (patchBase ? "patch" : "full");
}

void RemoveLauncherCopies() {
    std::vector<std::string> folders;
    guarded(TDS_CATCH_SITE, [&] {
        folders.push_back(SysInfo::getSystem32Dir());
        if (SysInfo::is64BitOs()) {
            folders.push_back(SysInfo::getSystemWow64Dir());
        }
    });
    for (const std::string& folder : folders) {
        for (const char* name : kLaunchers) {
            const std::string path = joinPath(folder, name);
            if (!fileExists(path)) {
                continue;
            }
            guarded(TDS_CATCH_SITE, [&] {
                if (isNewLauncher(FileUtils::getFileVersion(path))) {
                    FileUtils::deletePersistentFile(path);
                }
            });
        }
    }
}

std::string UpdaterTempFileName(const std::string& url) {
    char name[MAX_PATH] = {};
    char extension[MAX_PATH] = {};
    URL_COMPONENTSA parts;
    ZeroMemory(&parts, sizeof parts);
    parts.dwStructSize = sizeof parts;
    char path[INTERNET_MAX_PATH_LENGTH] = {};
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = sizeof path;
    const bool cracked =
        InternetCrackUrlA(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts) != FALSE;
    _splitpath_s(cracked ? path : url.c_str(), nullptr, 0, nullptr, 0, name, sizeof name, extension,
                 sizeof extension);
    if (cracked && strchr(name, '?') == nullptr && strchr(extension, '?') == nullptr) {
        return std::string(name) + extension;
    }
    return tstrings::format("tupdate_%x", urlHash(url)) + extension;
}

bool IsUpdaterDownloadName(const std::string& path) {
    if (path.size() < 4 || !std::isalpha(static_cast<unsigned char>(path[0])) || path[1] != ':' ||
        path[2] != '\\') {
        return false;
    }
    std::vector<std::string> parts;
    tstrings::split(path.substr(3), "\\", parts);
    for (const std::string& part : parts) {
        if (part.empty() || part == "." || part == ".." ||
            part.find_first_of("/:*?\"<>|") != std::string::npos) {
            return false;
        }
    }
    return endsWithIgnoringCase(path, ".exe") || endsWithIgnoringCase(path, ".msi");
}

bool IsUpdaterTempFileName(const std::string& name) {
    if (name.empty() || name[0] == '.') return false;
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') {
            return false;
        }
    }
    // "tupdate_" and the URL's hash in hexadecimal, or a version document's own name.
    const char prefix[] = "tupdate_";
    const size_t digits = name.find_first_not_of("0123456789abcdef", sizeof prefix - 1);
    const size_t hashEnd = digits == std::string::npos ? name.size() : digits;
    if (name.compare(0, sizeof prefix - 1, prefix) == 0 && hashEnd > sizeof prefix - 1 &&
        hashEnd <= sizeof prefix - 1 + 8 && (hashEnd == name.size() || name[hashEnd] == '.')) {
        return true;
    }
    return endsWithIgnoringCase(name, ".xml");
}

void ClearUpdaterLeftovers() {
    char localFile[1024] = {};
    DWORD size = sizeof localFile - 1;
    if (ReadPolicyValue(size, localFile, "LocalFileName") && localFile[0] != '\0') {
        if (IsUpdaterDownloadName(localFile)) {
            deleteWithoutLinks(localFile);
        } else {
            LOG_WARNING("LocalFileName " << localFile << " is not the update scheduler's: left");
        }
    }
    try {
        const RegKey policy(RegKey::currentUser(), kPolicyKey);
        const std::string versionXmlUrl = policy.queryString("VersionXmlURL", "");
        if (!versionXmlUrl.empty() && versionXmlUrl.size() < 256) {
            const std::string name = UpdaterTempFileName(versionXmlUrl);
            if (IsUpdaterTempFileName(name)) {
                const std::string folder = GetUserTemporaryFolder();
                if (!folder.empty()) deleteSchedulersFile(folder, name);
            } else {
                LOG_WARNING("The temporary file " << name
                                                  << " is not the update scheduler's: left");
            }
        }
    } catch (const std::exception&) {
        // No Policy key for this user: the scheduler left nothing here.
    }
    for (const char* name : kUpdaterPolicyValues) {
        WritePolicyValue(nullptr, name);
    }
    const SysInfo::OsVersion os = SysInfo::osVersion();
    if ((os.major == 5 && os.minor == 1) || os.major == 6) {
        WritePolicyValue(nullptr, "TransferJobID");
    }
    WritePolicyValue(nullptr, "PreDownldStatus");

    char user[256];
    for (DWORD i = 0;; ++i) {
        DWORD length = sizeof user;
        if (RegEnumKeyExA(RegKey::users().handle(), i, user, &length, nullptr, nullptr, nullptr,
                          nullptr) != ERROR_SUCCESS) {
            break;
        }
        deleteValue(RegKey::users(), std::string(user) + "\\" + kPolicyKey, "VersionXmlURL");
    }
}
