#include "foundation/win.h"

#include <shlobj.h>

#include "platform/sys_info.h"

#include <stdexcept>
#include <vector>

#include "foundation/logger.h"
#include "foundation/tds_error.h"
namespace {

typedef LONG(WINAPI* RtlGetVersionFn)(OSVERSIONINFOEXW*);
typedef HRESULT(WINAPI* SHGetKnownFolderPathFn)(REFGUID, DWORD, HANDLE, PWSTR*);

// FOLDERID_LocalAppDataLow
const GUID kLocalAppDataLow = {0xA520A1A4, 0x1780, 0x4FF6, {0xBD, 0x18, 0x16, 0x73, 0x43, 0xC5, 0xAF, 0x16}};

OSVERSIONINFOEXW readVersion() {
    OSVERSIONINFOEXW version;
    ZeroMemory(&version, sizeof version);
    version.dwOSVersionInfoSize = sizeof version;
    // ntdll is in every process; its version answer is not shimmed.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    RtlGetVersionFn rtlGetVersion =
        ntdll != nullptr ? reinterpret_cast<RtlGetVersionFn>(
                               reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                         : nullptr;
    if (rtlGetVersion != nullptr) {
        const LONG status = rtlGetVersion(&version);
        if (status == 0) {
            return version;
        }
        LOG_ERROR("RtlGetVersion failed: " << status);
    } else {
        LOG_ERROR("ntdll:RtlGetVersion is not available");
    }
    if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version))) {
        LOG_ERROR("SysInfo::initialize(GetVersionEx) failed with " << GetLastError());
    }
    return version;
}

const OSVERSIONINFOEXW& versionRecord() {
    static const OSVERSIONINFOEXW version = readVersion();
    return version;
}

// Read during static initialisation, as the rest of the program expects.
const OSVERSIONINFOEXW& versionAtStart = versionRecord();

bool native64BitProcess = sizeof(void*) == 8;

}  // namespace

namespace SysInfo {

int osLevelOf(unsigned major, unsigned minor) {
    const auto atLeast = [major, minor](unsigned a, unsigned b) {
        return major > a || (major == a && minor >= b);
    };
    if (atLeast(6, 4)) return 6;
    if (atLeast(6, 3)) return 5;
    if (atLeast(6, 2)) return 4;
    if (atLeast(6, 1)) return 3;
    if (atLeast(6, 0)) return 2;
    if (atLeast(5, 1)) return 1;
    return 0;
}

int osLevel() {
    return osLevelOf(versionAtStart.dwMajorVersion, versionAtStart.dwMinorVersion);
}

std::string getProcessModulePath() {
    std::vector<char> buffer(260);
    for (;;) {
        const DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            TDS_THROW(std::runtime_error("GetModuleFileName(NULL) failed"));
        }
        if (n < buffer.size()) {
            return std::string(buffer.data(), n);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string getTempDir() {
    std::vector<char> buffer(MAX_PATH + 1);
    DWORD n = GetTempPathA(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n >= buffer.size()) {
        buffer.resize(n + 1);
        n = GetTempPathA(static_cast<DWORD>(buffer.size()), buffer.data());
    }
    if (n == 0 || n >= buffer.size()) {
        TDS_THROW(std::runtime_error("GetTempPath() failed"));
    }
    std::string dir(buffer.data(), n);
    while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) {
        dir.pop_back();
    }
    return dir;
}

bool isNative64BitProcess() { return native64BitProcess; }

void setNative64BitProcessForTesting(bool native64) { native64BitProcess = native64; }

}  // namespace SysInfo

bool getLocalAppDataLowDir(char (&buffer)[260]) {
    if (SysInfo::osLevel() >= 2) {
        // Looked up at run time: Windows XP's shell has no known folders.
        HMODULE shell32 = GetModuleHandleW(L"shell32.dll");
        SHGetKnownFolderPathFn getKnownFolderPath =
            shell32 != nullptr ? reinterpret_cast<SHGetKnownFolderPathFn>(reinterpret_cast<void*>(
                                     GetProcAddress(shell32, "SHGetKnownFolderPath")))
                               : nullptr;
        if (getKnownFolderPath == nullptr) {
            return false;
        }
        PWSTR path = nullptr;
        if (FAILED(getKnownFolderPath(kLocalAppDataLow, 0, nullptr, &path)) || path == nullptr) {
            return false;
        }
        const int n = WideCharToMultiByte(CP_ACP, 0, path, -1, buffer, sizeof buffer, nullptr, nullptr);
        CoTaskMemFree(path);
        return n > 0;
    }
    return SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer));
}
