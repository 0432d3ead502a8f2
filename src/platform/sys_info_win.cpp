/*
 * Answers the questions about the running machine and process by calling Windows. The version
 * record is read once into a static object; osVersion returns it, or the record a test has set,
 * and osLevel and osId derive their answers from that through the portable tables. is64BitOs and
 * the native 64-bit flag together choose the registry view. Most shell folders go through
 * folderPath, which logs and throws on failure, while getLocalAppDataLowDir reports failure as
 * false.
 */
#include "foundation/win.h"

#include <shlobj.h>

#include "platform/sys_info.h"

#include <stdexcept>
#include <vector>

#include "foundation/error_text.h"
#include "foundation/file_path.h"
#include "foundation/log_exception.h"
#include "foundation/logger.h"
#include "foundation/process_folders_win.h"
#include "foundation/tds_error.h"
#include "platform/dll_win.h"
#include "platform/scoped_handle_win.h"
#include "foundation/tstrings.h"

namespace {

// These functions are looked up by name at run time, so the compiler cannot compare the types with
// the real functions. Parameters and the WINAPI convention must match exactly.
typedef LONG WINAPI RtlGetVersionFn(OSVERSIONINFOEXW*);
typedef BOOL WINAPI IsWow64ProcessFn(HANDLE, PBOOL);
typedef BOOL WINAPI GetUserProfileDirectoryWFn(HANDLE, LPWSTR, LPDWORD);

// SHGetFolderPathA is given no buffer size and expects room for MAX_PATH characters, so this must
// not be made smaller.
const DWORD kFolderBufferSize = MAX_PATH;
// Below the profile folder, where Windows makes it for every profile.
const char kLocalAppDataLowBelowProfile[] = "AppData\\LocalLow";

class SysInfoImpl {
  public:
    SysInfoImpl() { initialize(); }

    const OSVERSIONINFOEXW& record() const { return record_; }

  private:
    void initialize() {
        // Zeroed first so that a record no call could fill reads as version 0.0, which the tables
        // turn into level 0 and "win32".
        ZeroMemory(&record_, sizeof record_);
        // Both version calls require the size beforehand. It also tells GetVersionExW that the
        // longer structure is behind the cast pointer, so the service pack and product type are
        // filled in too.
        record_.dwOSVersionInfoSize = sizeof record_;
        // ntdll's answer is not shimmed by the compatibility layer, GetVersionEx's may be.
        const bool known = guarded(TDS_CATCH_SITE, false, [&] {
            DllFunction<RtlGetVersionFn> rtlGetVersion(systemDll("ntdll"), "RtlGetVersion");
            if (!rtlGetVersion.available()) {
                LOG_ERROR("ntdll:RtlGetVersion is not available");
                return false;
            }
            const LONG status = rtlGetVersion(&record_);
            if (status == 0) return true;
            LOG_ERROR("RtlGetVersion failed: " << status);
            return false;
        });
        if (known) {
            return;
        }
        if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&record_))) {
            LOG_ERROR(failedCallText("SysInfo::initialize(GetVersionEx)", GetLastError()));
        }
    }

    OSVERSIONINFOEXW record_;
};

// The static inside the function is built on the first call, so initialize() works even when
// another file's static initialisation calls it before implAtStart is set. Later calls return the
// same object.
const SysInfoImpl& impl() {
    static const SysInfoImpl instance;
    return instance;
}

// Read during static initialisation, as the rest of the program expects.
const SysInfoImpl& implAtStart = impl();

bool native64BitProcess = sizeof(void*) == 8;
bool versionOverridden = false;
SysInfo::OsVersion versionOverride = {};
int is64BitOsOverride = -1;  // -1: ask Windows

// `csidl` may carry CSIDL_FLAG_CREATE to have a missing folder made. `tag` and the HRESULT text go
// to the log only; the exception carries just `errorText`.
std::string folderPath(int csidl, const char* tag, const char* errorText) {
    char buffer[kFolderBufferSize] = {};
    const HRESULT hr = SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer);
    if (FAILED(hr)) {
        LOG_ERROR(tag << " failed with " << comErrorText(hr));
        throw std::runtime_error(errorText);
    }
    return removeTrailingSeparators(buffer);
}

}  // namespace

namespace SysInfo {

void initialize() { impl(); }

OsVersion osVersion() {
    if (versionOverridden) {
        return versionOverride;
    }
    const OSVERSIONINFOEXW& record = implAtStart.record();
    return OsVersion{record.dwMajorVersion, record.dwMinorVersion, record.wServicePackMajor,
                     record.wProductType};
}

// Goes through osVersion, so a version set by a test also changes the branches in
// profileTempFolderNames and getLocalAppDataLowDir.
int osLevel() {
    const OsVersion version = osVersion();
    return osLevelOf(version.major, version.minor);
}

std::string osId() { return osIdOf(osVersion()); }

std::string archName() { return archNameOf(is64BitOs()); }

bool is64BitOs() {
    if (is64BitOsOverride >= 0) {
        return is64BitOsOverride != 0;
    }
    SYSTEM_INFO info;
    ZeroMemory(&info, sizeof info);
    // GetSystemInfo would describe the emulated 32-bit processor to a WOW64 process; this call
    // reports the real one.
    GetNativeSystemInfo(&info);
    return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
}

// Asks about the real process each time: the overrides for tests do not change this answer, unlike
// that of use32BitView.
bool isWow64() {
    DllFunction<IsWow64ProcessFn> isWow64Process(systemDll("kernel32"), "IsWow64Process");
    if (!isWow64Process.available()) {
        return false;
    }
    BOOL wow64 = FALSE;
    if (!isWow64Process(GetCurrentProcess(), &wow64)) {
        TDS_THROW(std::runtime_error("fnIsWow64Process() failed"));
    }
    return wow64 != FALSE;
}

// Only a native 64-bit process on 64-bit Windows gets false. A 32-bit process there gives !true ||
// !false, which is true.
bool use32BitView() {
    // On 64-bit Windows a process that is not native 64-bit runs under WOW64;
    // asking the branch point lets the 64-bit twin's tests take the product's branch.
    return !is64BitOs() || !isNative64BitProcess();
}

// The view is always named explicitly, so a 64-bit test process that takes the 32-bit branch also
// reads the 32-bit registry view.
unsigned long registryReadAccess() {
    return KEY_READ | (use32BitView() ? KEY_WOW64_32KEY : KEY_WOW64_64KEY);
}

std::string getProcessModulePath() { return getProcessModulePath(MAX_PATH); }

std::string getProcessModulePath(size_t initialBufferSize) {
    return processfolders::moduleFilePath(initialBufferSize);
}

std::string getTempDir() { return processfolders::tempDir(); }

std::string getUserProfileDir() {
    // The owner closes the token on every way out, including the throws below.
    UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.receive())) {
        LOG_ERROR(failedCallText("OpenProcessToken", GetLastError()));
        throw std::runtime_error("GetUserProfileDirectory failed");
    }
    // userenv is no KnownDLL: looked up by full path from the system folder.
    const DllFunction<GetUserProfileDirectoryWFn> profileDirectory(systemDll("userenv"),
                                                                   "GetUserProfileDirectoryW");
    DWORD size = 0;
    // Called without a buffer only to learn the needed size. It is expected to fail, so its result
    // is not tested.
    profileDirectory(token.get(), nullptr, &size);
    // The extra character keeps the vector from being empty even if the size stayed 0, and the
    // second call must be told this full capacity.
    std::vector<wchar_t> buffer(size + 1, L'\0');
    size = static_cast<DWORD>(buffer.size());
    if (!profileDirectory(token.get(), buffer.data(), &size)) {
        LOG_ERROR(failedCallText("GetUserProfileDirectory", GetLastError()));
        throw std::runtime_error("GetUserProfileDirectory failed");
    }
    return removeTrailingSeparators(tstrings::toAnsi(buffer.data()));
}

std::vector<std::string> profileTempFolderNames() {
    return osLevel() >= 2 ? std::vector<std::string>{"AppData", "Local", "Temp"}
                          : std::vector<std::string>{"Local Settings", "Temp"};
}

std::string getProfileTempDir() {
    std::string folder = getUserProfileDir();
    // Adds one level at a time: "C:\Users\me" becomes "C:\Users\me\AppData\Local\Temp" from Vista
    // on.
    for (const std::string& name : profileTempFolderNames()) folder = joinPath(folder, name);
    return folder;
}

std::string getCommonAppDataDir() {
    return folderPath(CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, "GetAppDataDir",
                      "SHGetFolderPath(CSIDL_COMMON_APPDATA) failed");
}

std::string getSystem32Dir() {
    return folderPath(CSIDL_SYSTEM, "GetSystem32Dir", "SHGetFolderPath(CSIDL_SYSTEM) failed");
}

std::string getWindowsDir() {
    return folderPath(CSIDL_WINDOWS, "getWindowsDir", "SHGetFolderPath(CSIDL_WINDOWS) failed");
}

std::string getProgramFilesCommonX86Dir() {
    // 32-bit Windows has just one common files folder, so the x86 variant is requested only on
    // 64-bit Windows. The error text names the x86 one in both cases.
    const int csidl = is64BitOs() ? CSIDL_PROGRAM_FILES_COMMONX86 : CSIDL_PROGRAM_FILES_COMMON;
    return folderPath(csidl | CSIDL_FLAG_CREATE, "GetProgramFilesCommonX86Dir",
                      "SHGetFolderPath(CSIDL_PROGRAM_FILES_COMMONX86) failed");
}

std::string getSystemWow64Dir() {
    char buffer[kFolderBufferSize] = {};
    // Returns the length without the terminator on success, 0 on failure (as on 32-bit Windows),
    // and the needed size when the buffer is too small. With 260 characters, 259 is the longest
    // accepted length.
    const UINT n = GetSystemWow64DirectoryA(buffer, kFolderBufferSize);
    // A longer folder would not have been written: that is a failure too.
    if (n == 0 || n >= kFolderBufferSize) {
        LOG_ERROR(failedCallText("GetSystemWow64Directory", GetLastError()));
        throw std::runtime_error("GetSystemWow64Directory(LPTSTR lpBuffer, UINT uSize) failed");
    }
    return removeTrailingSeparators(std::string(buffer, n));
}

bool isNative64BitProcess() { return native64BitProcess; }

void setNative64BitProcessForTesting(bool native64) { native64BitProcess = native64; }

void setOsVersionForTesting(const OsVersion& version) {
    versionOverride = version;
    versionOverridden = true;
}

void setIs64BitOsForTesting(bool is64) { is64BitOsOverride = is64 ? 1 : 0; }

// Does not touch native64BitProcess: a test that flipped that must set it back itself.
void resetOsForTesting() {
    versionOverridden = false;
    is64BitOsOverride = -1;
}

}  // namespace SysInfo

std::string getPatchCache(int arch) {
    // Checked before getCommonAppDataDir runs, since that call may create a folder.
    if (arch != 32 && arch != 64) {
        throw std::runtime_error("getPatchCache() failed, invalid arch passed");
    }
    return joinPath(joinPath(joinPath(SysInfo::getCommonAppDataDir(), "Corvane"), "Teko"),
                    arch == 32 ? "installcache" : "installcache_x64");
}

// The fixed size of 260 is MAX_PATH, which the SHGetFolderPathA call at the end relies on. From
// Vista on, the buffer is written only when the result is true.
bool getLocalAppDataLowDir(char (&buffer)[260]) {
    if (SysInfo::osLevel() >= 2) {
        try {
            const std::string folder =
                joinPath(SysInfo::getUserProfileDir(), kLocalAppDataLowBelowProfile);
            // A path that does not fit the buffer is not returned cut.
            if (folder.size() >= sizeof buffer) return false;
            // The longest path let through has 259 characters, so with its terminator it fills the
            // 260 bytes exactly.
            memcpy(buffer, folder.c_str(), folder.size() + 1);
            return true;
        } catch (const std::exception& e) {
            // getUserProfileDir throws on failure; callers of this function expect false instead,
            // so the exception ends here.
            logException(e, TDS_HERE);
            return false;
        }
    }
    // Called directly rather than through folderPath, so a failure here gives false with no
    // exception and no log record.
    return SUCCEEDED(
        SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer));
}
