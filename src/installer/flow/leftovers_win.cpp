#include "installer/flow/leftovers_win.h"

#include "foundation/win.h"

#include <wininet.h>

#include <vector>

#include "foundation/log_exception.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "installer/product_settings.h"
#include "metrics/install_metrics_win.h"
#include "platform/all_utils.h"
#include "platform/file_path.h"
#include "platform/file_utils_win.h"
#include "platform/reg_key_win.h"
#include "platform/sys_info.h"

namespace {

const char kPolicyKey[] = "SOFTWARE\\TekoSoft\\Teko Update\\Policy";
const char* const kLaunchers[] = {"teko.exe", "tekow.exe", "tekows.exe"};
const char* const kUpdaterPolicyValues[] = {
    "LocalFileName", "InstallOptions",    "UpdateDescription",  "UpdateTitle1",
    "UpdateTitle2",  "UpdateMoreInfoUrl", "BalloonTitle",       "BalloonTip",
    "DlgCaption",    "MoreInfoTxt",       "PreDownld",          "UrlInfo",
    "NumTries",      "LastUDCheckTime",   "VersionXmlChecksum", "Country"};

void deleteIfPresent(const std::string& path) {
    if (!fileExists(path)) {
        return;
    }
    try {
        FileUtils::deletePersistentFile(path);
    } catch (const std::exception& e) {
        logException(e, TDS_HERE);
    }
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

void deleteValue(HKEY root, const char* keyPath, const char* name, REGSAM access = KEY_SET_VALUE) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, keyPath, 0, access, &key) == ERROR_SUCCESS) {
        RegDeleteValueA(key, name);
        RegCloseKey(key);
    }
}

}  // namespace

void DeleteStaleBaseImages() {
    for (int arch : {32, 64}) {
        try {
            deleteIfPresent(
                joinPath(getPatchCache(arch), std::string("baseimage") + product::kFamilyText));
        } catch (const std::exception& e) {
            logException(e, TDS_HERE);
        }
    }
}

std::string ChoosePackageName() {
    const std::string prefix = std::string(product::kPackageNamePrefix) + product::kRuntimeVersion;
    try {
        const std::string marker = getPatchCache(SysInfo::isNative64BitProcess() ? 64 : 32) +
                                   "\\baseimagefam" + product::kFamilyText;
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(marker.c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            FindClose(search);
            return prefix + "patch";
        }
    } catch (const std::exception& e) {
        logException(e, TDS_HERE);
    }
    return prefix + "full";
}

void RemoveLauncherCopies() {
    std::vector<std::string> folders;
    try {
        folders.push_back(SysInfo::getSystem32Dir());
        if (SysInfo::is64BitOs()) {
            folders.push_back(SysInfo::getSystemWow64Dir());
        }
    } catch (const std::exception& e) {
        logException(e, TDS_HERE);
    }
    for (const std::string& folder : folders) {
        for (const char* name : kLaunchers) {
            const std::string path = joinPath(folder, name);
            if (!fileExists(path)) {
                continue;
            }
            try {
                if (isNewLauncher(FileUtils::getFileVersion(path))) {
                    FileUtils::deletePersistentFile(path);
                }
            } catch (const std::exception& e) {
                logException(e, TDS_HERE);
            }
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

void ClearUpdaterLeftovers() {
    char localFile[1024] = {};
    DWORD size = sizeof localFile - 1;
    if (ReadPolicyValue(size, localFile, "LocalFileName") && localFile[0] != '\0') {
        deleteIfPresent(localFile);
    }
    try {
        const RegKey policy(RegKey::currentUser(), kPolicyKey);
        const std::string versionXmlUrl = policy.queryString("VersionXmlURL", "");
        if (!versionXmlUrl.empty() && versionXmlUrl.size() < 256) {
            deleteIfPresent(joinPath(SysInfo::getTempDir(), UpdaterTempFileName(versionXmlUrl)));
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
        if (RegEnumKeyExA(HKEY_USERS, i, user, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        deleteValue(HKEY_USERS, (std::string(user) + "\\" + kPolicyKey).c_str(), "VersionXmlURL");
    }
}
