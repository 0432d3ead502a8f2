/*
 * Finds the registered browser programs in the registry, closes their running processes and starts
 * them again as the desktop user. BrowserRestart drives it: a restart flag is read and deleted,
 * the registered path is looked up, CloseProcessesByName collects handles of processes running
 * that very file, and CloseProcess ends them one at a time. The launch functions look the path up
 * again and check that the file exists before starting it. Failures come back as false, an empty
 * path or a result code, and an unknown path matches no process, so in doubt a program is left
 * running.
 */
#include "installer/completion/browser_restart_win.h"

#include <tlhelp32.h>

#include <cstring>
#include <utility>
#include <vector>

#include "foundation/logit.h"
#include "foundation/error_text.h"
#include "foundation/log_exception.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "platform/dll_win.h"
#include "platform/executor_win.h"
#include "platform/reg_key_win.h"
#include "platform/scoped_handle_win.h"
#include "platform/sys_info.h"
#include "product/product_settings.h"

namespace {

// Opened below the machine root of one registry view, so the same text can lead to different keys
// in the 32-bit and the 64-bit view.
const char kFlagKey[] = "SOFTWARE\\TekoSoft";
const char kChromeKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\chrome.exe";
const char kIExploreKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE";
// Used for two waits in CloseProcess, so one stubborn process can hold the caller for about 10
// seconds.
const DWORD kCloseWaitMs = 5000;
// What the walk needs to match a process and later close it through the same handle.
const DWORD kProcessAccess = SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION;
// The longest Windows path, 32767 characters, plus its terminator.
const size_t kLongPathChars = 32768;
// GetFirefoxInstallDirectory writes up to this many bytes into its caller's buffer, so callers
// must size theirs with it.
const size_t kRegBufferSize = 2048;
// One less than kRegBufferSize: the characters such a buffer holds besides its terminator.
const size_t kMaxBuilt = 2047;

// Overlong text loses its end without an error. A path shortened this way names another file,
// which the launch functions then look for with isProgramFile.
std::string cut(std::string text) {
    if (text.size() > kMaxBuilt) text.resize(kMaxBuilt);
    return text;
}

// Travels to closeWindow as a pointer inside LPARAM. It can live on the stack of CloseProcess
// because EnumWindows returns only after the last callback.
struct WindowsOfProcess {
    DWORD processId;
    bool destroyWindows;
};

// Returns TRUE on each path because FALSE would stop the enumeration, and a process may own
// several top-level windows.
BOOL CALLBACK closeWindow(HWND window, LPARAM parameter) {
    const WindowsOfProcess& target = *reinterpret_cast<WindowsOfProcess*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != target.processId) return TRUE;
    // Windows destroys only windows of the calling thread; another process's
    // window gets the close request instead, so its browser can save its state.
    if (target.destroyWindows && DestroyWindow(window)) return TRUE;
    // Posted, not sent: a browser that hangs cannot block this thread, and the time limit stays
    // with the wait in CloseProcess.
    PostMessageA(window, WM_CLOSE, 0, 0);
    return TRUE;
}

// One spelling of a program's full path: "." and ".." resolved, "/" as "\\",
// no "\\?\\" prefix, short (8.3) names made long where the file exists.
std::wstring normalizedPath(const std::wstring& path) {
    std::wstring text = path;
    // Drops the four characters of the prefix, so "\\?\C:\Apps\a.exe" becomes "C:\Apps\a.exe" and
    // can equal a path registered without it.
    if (text.compare(0, 4, L"\\\\?\\") == 0) text.erase(0, 4);
    if (text.empty()) return text;
    std::vector<wchar_t> full(kLongPathChars, L'\0');
    DWORD n = GetFullPathNameW(text.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // 0 means failure, and a value not below the buffer size is the size that would be needed.
    // Both give an empty path, which SameProgramPath does not match.
    if (n == 0 || n >= full.size()) return std::wstring();
    text.assign(full.data(), n);
    n = GetLongPathNameW(text.c_str(), full.data(), static_cast<DWORD>(full.size()));
    // The long form cannot be had when the file does not exist; the full path from the step before
    // is then kept.
    if (n > 0 && n < full.size()) text.assign(full.data(), n);
    return text;
}

// A directory of that name does not count, nor does a path whose attributes cannot be read.
bool isProgramFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

// With null `data` and `size` this only tests that the value exists and has the right type, as
// BrowserRestart does for the flags. Callers that want the text should pass a zeroed buffer and a
// size one byte smaller, because registry strings need not be stored with a terminator.
bool GetRegValueOfStringType(const char* valueName, char* data, const char* keyPath, DWORD* size) {
    RegKey key;
    if (!SysInfo::use32BitView()) {
        if (RegKey::open(RegKey::localMachine64(), keyPath, RegKey::OpenForRead, key) !=
            ERROR_SUCCESS) {
            LOG_ERROR(tstrings::format("Error Opening RegKey at 64 bit loaction: %d",
                                       static_cast<int>(GetLastError())));
        }
    }
    // Reached with an invalid key in a 32-bit view process, or when the 64-bit key did not open.
    // Once the 64-bit key is open, a value absent from it is not looked for in the 32-bit view.
    if (!key.valid()) {
        const LONG opened =
            RegKey::open(RegKey::localMachine32(), keyPath, RegKey::OpenForRead, key);
        if (opened != ERROR_SUCCESS) {
            // Registry calls return their error code instead of setting the thread's last error.
            // It is stored there for callers such as LaunchChrome, which log GetLastError().
            SetLastError(static_cast<DWORD>(opened));
            LOG_ERROR(tstrings::format("Error Opening RegKey at 32 or 64 bit loaction: %d",
                                       static_cast<int>(opened)));
            return false;
        }
    }
    DWORD type = 0;
    const LONG queried = RegQueryValueExA(key.handle(), valueName, nullptr, &type,
                                          reinterpret_cast<BYTE*>(data), size);
    // A buffer that is too small also ends here, with ERROR_MORE_DATA.
    if (queried != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(queried));
        LOG_ERROR(tstrings::format("Registry Value not found: %d", static_cast<int>(queried)));
        return false;
    }
    // REG_EXPAND_SZ is refused too. By now `data` may already be filled, so callers must go by the
    // result and not by the buffer.
    if (type == REG_SZ) return true;
    LOG_ERROR(tstrings::format("Registry Value not of type REG_SZ: %d", static_cast<int>(type)));
    return false;
}

// Opens the flag key in one view only, chosen by the process's bitness, and asks for write access
// just for this deletion.
void DeleteRestartFlag(const char* valueName) {
    const RegKey& root =
        SysInfo::use32BitView() ? RegKey::localMachine32() : RegKey::localMachine64();
    RegKey key;
    if (RegKey::open(root, kFlagKey, RegKey::OpenToSetValues, key) == ERROR_SUCCESS) {
        key.deleteValue(valueName);
    }
}

// The result and the two locals tell that a flag was acted on in a 32-bit view process; they are
// set even if no program is registered or no process was found.
bool BrowserRestart() {
    bool ieClosed = false;
    bool firefoxClosed = false;
    if (GetRegValueOfStringType("IERESTART", nullptr, kFlagKey, nullptr)) {
        // Deleted before the browser is touched, and whatever the bitness, so a flag leads to at
        // most one restart even if closing or launching fails.
        DeleteRestartFlag("IERESTART");
        if (SysInfo::use32BitView()) {
            LOG_INFO("The IE browser will be closed");
            std::string program;
            // Without a registered path there is nothing to compare running processes with, so
            // none is closed.
            if (RegisteredIEProgram(program)) {
                CloseProcessesByName("iexplore.exe", program, false);
            }
            ieClosed = true;
        }
    }
    if (GetRegValueOfStringType("FIREFOXRESTART", nullptr, kFlagKey, nullptr)) {
        DeleteRestartFlag("FIREFOXRESTART");
        if (SysInfo::use32BitView()) {
            LOG_INFO("The Firefox browser will be closed");
            std::string program;
            if (RegisteredFirefoxProgram(program)) {
                // Asks for the windows to be destroyed, but Firefox's windows belong to another
                // process, so closeWindow falls back to WM_CLOSE.
                CloseProcessesByName("firefox.exe", program, true);
            }
            firefoxClosed = true;
            logit("The Firefox browser will be restarted");
            // CloseProcessesByName has finished its waits by now, so the new Firefox does not
            // normally meet the old one still shutting down.
            LaunchFirefox();
        }
    }
    // Internet Explorer starts only after the Firefox part, although it was closed before it.
    if (ieClosed) {
        logit("The IE browser will be restarted");
        LaunchIE();
    }
    return ieClosed || firefoxClosed;
}

// For example, registered "c:/Apps/x/../firefox.exe" and running "C:\Apps\firefox.exe" both come
// down to the same path apart from case, and match.
bool SameProgramPath(const std::string& registered, const std::wstring& running) {
    const std::wstring a = normalizedPath(tstrings::fromAnsi(registered));
    const std::wstring b = normalizedPath(running);
    // Testing `a` is enough: if both are empty the first test fails, and if only `b` is empty the
    // comparison does.
    return !a.empty() && lstrcmpiW(a.c_str(), b.c_str()) == 0;
}

std::wstring ProcessImagePath(HANDLE process) {
    typedef BOOL WINAPI QueryFullProcessImageNameWFn(HANDLE, DWORD, LPWSTR, PDWORD);
    try {
        // Not on Windows XP, where no process can be matched and none is closed.
        static const DllFunction<QueryFullProcessImageNameWFn> query(systemDll("kernel32"),
                                                                     "QueryFullProcessImageNameW");
        if (!query.available()) return std::wstring();
        std::vector<wchar_t> path(kLongPathChars, L'\0');
        // Goes in as the buffer's capacity in characters and comes back as the length without the
        // terminator, which is why the result is built from pointer and size.
        DWORD size = static_cast<DWORD>(path.size());
        if (!query(process, 0, path.data(), &size)) {
            LOG_ERROR(failedCallText("QueryFullProcessImageNameW", GetLastError()));
            return std::wstring();
        }
        return std::wstring(path.data(), size);
    } catch (const std::exception& e) {
        // The exception ends here as an empty path, so the walk in CloseProcessesByName goes on
        // and this process is left running.
        logException(e, TDS_HERE);
        return std::wstring();
    }
}

// Works in two passes: the walk only collects handles, and closing starts after it. The waits
// therefore do not stretch the walk over the snapshot.
void CloseProcessesByName(const char* name, const std::string& registeredProgram,
                          bool destroyWindows) {
    UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.valid()) return;
    // Each process is opened during the walk and then known by its handle only:
    // its id cannot go to another process while the handle is held.
    std::vector<UniqueHandle> matches;
    PROCESSENTRY32 entry;
    std::memset(&entry, 0, sizeof(entry));
    // Process32First fails unless the structure's size is filled in first.
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32First(snapshot.get(), &entry); more;
         more = Process32Next(snapshot.get(), &entry)) {
        // szExeFile is the bare file name without a folder. It serves as a cheap filter before the
        // process is opened and its full path compared.
        if (lstrcmpiA(entry.szExeFile, name) != 0) continue;
        UniqueHandle process(OpenProcess(kProcessAccess, FALSE, entry.th32ProcessID));
        // The process may have ended since the snapshot, or may refuse these access rights; either
        // way it is skipped.
        if (!process) continue;
        const std::wstring image = ProcessImagePath(process.get());
        if (!SameProgramPath(registeredProgram, image)) {
            LOG_INFO("Process " << entry.th32ProcessID << " is not the registered "
                                << registeredProgram << ": left running");
            continue;
        }
        // The vector takes over the handle and keeps it open until the function returns, past the
        // closing loop.
        matches.push_back(std::move(process));
    }
    // One after the other, so the waits add up. A process that has ended in the meantime has a
    // signaled handle, and its wait returns at once.
    for (const UniqueHandle& process : matches) CloseProcess(process.get(), destroyWindows);
}

// The result follows from the waits on the handle, not from whether a window was found or a
// request was accepted.
int CloseProcess(HANDLE process, bool destroyWindows) {
    if (process == nullptr) return kCloseNotEnded;
    WindowsOfProcess target = {GetProcessId(process), destroyWindows};
    // GetProcessId gives 0 on failure. Without an id no window can be matched to the process, so
    // it is not terminated either.
    if (target.processId == 0) return kCloseNotEnded;
    EnumWindows(closeWindow, reinterpret_cast<LPARAM>(&target));
    // A process without top-level windows receives no request at all; it sits out this wait and is
    // then terminated.
    if (WaitForSingleObject(process, kCloseWaitMs) == WAIT_OBJECT_0) {
        return kCloseEndedOnRequest;
    }
    TerminateProcess(process, 0);
    // TerminateProcess only starts the ending and returns, so a second wait is needed to know that
    // the process is gone. It also covers a refused termination, which ends as kCloseNotEnded.
    if (WaitForSingleObject(process, kCloseWaitMs) == WAIT_OBJECT_0) return kCloseTerminated;
    return kCloseNotEnded;
}

bool LaunchChrome() {
    char folder[kRegBufferSize] = {};
    // One byte less than the zeroed buffer, 2047 of 2048, so the last byte stays zero and the text
    // is terminated however it was stored.
    DWORD size = sizeof(folder) - 1;
    if (!GetRegValueOfStringType("path", folder, kChromeKey, &size)) {
        LOG_ERROR(tstrings::format("LaunchChrome(): Failed to find Chrome.exe path: %d",
                                   static_cast<int>(GetLastError())));
        return false;
    }
    const std::string program = cut(tstrings::format("%s\\chrome.exe", folder));
    // The registry entry can outlive the program, so the file is checked before the launch.
    if (!isProgramFile(program)) {
        LOG_ERROR("LaunchChrome(): " << program << " is missing");
        return false;
    }
    // As the desktop user: a browser started with the installer's token would
    // run elevated with the user's profile.
    const std::string arguments =
        cut(tstrings::format("-new-window \"%s\"", product::kVerifyPageUrl));
    // Zero is the success result of this call, as in the other two launch functions.
    if (Executor::ExecProcessAsDesktopUser(program, arguments) == 0) return true;
    LOG_ERROR("LaunchChrome(): ExecProcess() failed.");
    return false;
}

// The path hangs on the version: the product key's "CurrentVersion" names the subkey whose "Main"
// key holds the folder. `buffer` is an empty string whenever the result is false.
bool GetFirefoxInstallDirectory(char* buffer) {
    buffer[0] = '\0';
    RegKey software;
    RegKey mozilla;
    RegKey product;
    if (RegKey::open(RegKey::localMachine(), "SOFTWARE", RegKey::OpenForRead, software) !=
            ERROR_SUCCESS ||
        RegKey::open(software, "Mozilla", RegKey::OpenForRead, mozilla) != ERROR_SUCCESS) {
        return false;
    }
    // "Minefield" is tried only when the "Mozilla Firefox" key does not open.
    if (RegKey::open(mozilla, "Mozilla Firefox", RegKey::OpenForRead, product) != ERROR_SUCCESS &&
        RegKey::open(mozilla, "Minefield", RegKey::OpenForRead, product) != ERROR_SUCCESS) {
        return false;
    }
    char version[260] = {};
    DWORD size = sizeof(version) - 1;
    DWORD type = 0;
    // The version is compared as text, not as a number: "0.9" sorts before "1.0" and is refused,
    // while "3.6" passes. An empty value is refused as well.
    if (RegQueryValueExA(product.handle(), "CurrentVersion", nullptr, &type,
                         reinterpret_cast<BYTE*>(version), &size) != ERROR_SUCCESS ||
        lstrcmpiA(version, "1.0") < 0) {
        return false;
    }
    RegKey versionKey;
    RegKey mainKey;
    if (RegKey::open(product, version, RegKey::OpenForRead, versionKey) != ERROR_SUCCESS ||
        RegKey::open(versionKey, "Main", RegKey::OpenForRead, mainKey) != ERROR_SUCCESS) {
        return false;
    }
    // Set afresh because the query above left the length of the version text in it.
    size = kRegBufferSize - 1;
    if (RegQueryValueExA(mainKey.handle(), "Install Directory", nullptr, &type,
                         reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS) {
        // A failed query may have left part of the value behind, so the buffer is emptied again.
        buffer[0] = '\0';
        return false;
    }
    // Covers a value that fills the 2047 bytes without its own terminator.
    buffer[kRegBufferSize - 1] = '\0';
    return true;
}

bool RegisteredFirefoxProgram(std::string& program) {
    char folder[kRegBufferSize] = {};
    if (!GetFirefoxInstallDirectory(folder)) return false;
    program = cut(tstrings::format("%s\\firefox.exe", folder));
    return true;
}

// Reads the key's default value in two steps, first its size and type, then the text into a buffer
// of that size. `program` is left untouched when the result is false.
bool RegisteredIEProgram(std::string& program) {
    RegKey key;
    if (RegKey::open(RegKey::localMachine(), kIExploreKey, RegKey::OpenForRead, key) !=
        ERROR_SUCCESS) {
        // BrowserRestart also comes here before closing the browser, so this record does not prove
        // that a launch was tried.
        LOG_INFO("LaunchIE ---- failed to open version IExplore key ---- ");
        return false;
    }
    DWORD type = 0;
    DWORD size = 0;
    std::vector<char> value;
    if (RegQueryValueExA(key.handle(), nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
        // The extra zero byte terminates text stored without a terminator.
        value.assign(size + 1, '\0');
        if (RegQueryValueExA(key.handle(), nullptr, nullptr, &type,
                             reinterpret_cast<BYTE*>(value.data()), &size) != ERROR_SUCCESS) {
            // Marks the value as unusable, so the check below handles a failed second read
            // together with a wrong type.
            type = REG_NONE;
        }
    }
    if (type != REG_SZ || value.empty()) {
        LOG_INFO("LaunchIE ---- failed to get value of the IExplore.exe string ---- ");
        return false;
    }
    // Quotes around the path are not part of it (the launch drops them too).
    program = cut(tstrings::trim(value.data(), "\""));
    return true;
}

// Reads the registration again instead of taking a path from BrowserRestart, so it works on its
// own as well.
bool LaunchFirefox() {
    std::string program;
    if (!RegisteredFirefoxProgram(program)) return false;
    if (!isProgramFile(program)) {
        LOG_ERROR("LaunchFirefox(): " << program << " is missing");
        return false;
    }
    const std::string arguments = cut(tstrings::format(" -new-window %s", product::kVerifyPageUrl));
    return Executor::ExecProcessAsDesktopUser(program, arguments) == 0;
}

bool LaunchIE() {
    logit("Restart IE");
    std::string program;
    if (!RegisteredIEProgram(program)) return false;
    // A registered path whose file is gone is recorded here; without a registration,
    // RegisteredIEProgram has already written its record.
    if (!isProgramFile(program)) {
        LOG_ERROR("LaunchIE(): " << program << " is missing");
        return false;
    }
    const std::string arguments = cut(tstrings::format(" %s", product::kVerifyPageUrl));
    return Executor::ExecProcessAsDesktopUser(program, arguments) == 0;
}
