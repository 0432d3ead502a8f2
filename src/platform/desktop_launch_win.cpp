// Executor::ExecProcessAsDesktopUser: the elevated installer cannot hand its
// own token down, so it asks the desktop shell that runs for the user to start
// the program: the shell's IShellDispatch2::ShellExecute, reached through the
// shell windows of the desktop, starts it with the shell's own rights. Where no
// shell runs, or the one found runs with an elevated token (as a shell started
// from an elevated program would), nothing is started: a shell started here
// would start the program elevated.
#include "platform/executor_win.h"

#include <exdisp.h>
#include <objbase.h>
#include <oleauto.h>
#include <servprov.h>
#include <shldisp.h>
#include <shlobj.h>

#include <string>

#include "foundation/error_text.h"
#include "foundation/logger.h"
#include "foundation/scope_trace.h"
#include "foundation/tstrings.h"
#include "platform/com_initializer_win.h"
#include "platform/com_ptr_win.h"
#include "platform/command_line.h"
#include "platform/sys_info.h"

namespace {

// SID_STopLevelBrowser: the shell browser that owns the desktop's view.
const GUID kTopLevelBrowser = {
    0x4C96BE40, 0x915C, 0x11CF, {0x99, 0xD3, 0x00, 0xAA, 0x00, 0x4A, 0xE8, 0x37}};

std::string desktopShellForTesting;

// A BSTR owned for one call.
class Bstr {
  public:
    explicit Bstr(const std::string& text)
        : value_(SysAllocString(tstrings::fromAnsi(text).c_str())) {}
    ~Bstr() { SysFreeString(value_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return value_; }

  private:
    BSTR value_;
};

VARIANT stringVariant(const Bstr& text) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = text.get();
    return value;
}

// The Windows error of a failed COM step, after an ERROR record.
unsigned failed(const char* step, HRESULT hr) {
    LOG_ERROR(tstrings::format("%s failed with %s",
                               (std::string("ExecProcessAsDesktopUser: ") + step).c_str(),
                               comErrorText(hr).c_str()));
    return HRESULT_FACILITY(hr) == FACILITY_WIN32 ? HRESULT_CODE(hr) : ERROR_FUNCTION_FAILED;
}

// The desktop's shell: its ShellExecute, and the window that shows the desktop.
// Empty, with an ERROR record, when no shell shows a desktop.
unsigned findDesktopShell(ComPtr<IShellDispatch2>& shell, HWND& desktop) {
    ComPtr<IShellWindows> windows;
    // Only a shell that runs already: never one started for this call.
    HRESULT hr = CoCreateInstance(__uuidof(ShellWindows), nullptr, CLSCTX_LOCAL_SERVER,
                                  __uuidof(IShellWindows), windows.outVoid());
    if (FAILED(hr)) return failed("no desktop shell runs (ShellWindows)", hr);
    VARIANT location;
    VariantInit(&location);
    location.vt = VT_I4;
    location.lVal = CSIDL_DESKTOP;
    VARIANT none;
    VariantInit(&none);
    long window = 0;
    ComPtr<IDispatch> found;
    hr = windows->FindWindowSW(&location, &none, SWC_DESKTOP, &window, SWFO_NEEDDISPATCH,
                               found.out());
    if (hr != S_OK || !found) {
        return failed("no desktop shell runs (FindWindowSW)", hr == S_OK ? E_NOINTERFACE : hr);
    }
    desktop = reinterpret_cast<HWND>(static_cast<LONG_PTR>(window));
    ComPtr<IServiceProvider> services;
    hr = found->QueryInterface(__uuidof(IServiceProvider), services.outVoid());
    if (FAILED(hr)) return failed("desktop->QueryInterface(IServiceProvider)", hr);
    ComPtr<IShellBrowser> browser;
    hr = services->QueryService(kTopLevelBrowser, __uuidof(IShellBrowser), browser.outVoid());
    if (FAILED(hr)) return failed("QueryService(SID_STopLevelBrowser)", hr);
    ComPtr<IShellView> view;
    hr = browser->QueryActiveShellView(view.out());
    if (FAILED(hr) || !view) return failed("QueryActiveShellView", FAILED(hr) ? hr : E_NOINTERFACE);
    ComPtr<IDispatch> background;
    hr = view->GetItemObject(SVGIO_BACKGROUND, __uuidof(IDispatch), background.outVoid());
    if (FAILED(hr)) return failed("GetItemObject(SVGIO_BACKGROUND)", hr);
    ComPtr<IShellFolderViewDual> folderView;
    hr = background->QueryInterface(__uuidof(IShellFolderViewDual), folderView.outVoid());
    if (FAILED(hr)) return failed("view->QueryInterface(IShellFolderViewDual)", hr);
    ComPtr<IDispatch> application;
    hr = folderView->get_Application(application.out());
    if (FAILED(hr) || !application) {
        return failed("get_Application", FAILED(hr) ? hr : E_NOINTERFACE);
    }
    hr = application->QueryInterface(__uuidof(IShellDispatch2), shell.outVoid());
    if (FAILED(hr)) return failed("application->QueryInterface(IShellDispatch2)", hr);
    return 0;
}

// Why the process that shows `desktop` may not start programs for the desktop
// user; empty when it may.
std::string shellProcessReason(HWND desktop) {
    DWORD processId = 0;
    if (desktop == nullptr || GetWindowThreadProcessId(desktop, &processId) == 0) {
        return "the desktop's window has no process";
    }
    // PROCESS_QUERY_LIMITED_INFORMATION where Windows has it (Vista and later).
    const DWORD access =
        SysInfo::osLevel() >= 2 ? PROCESS_QUERY_LIMITED_INFORMATION : PROCESS_QUERY_INFORMATION;
    UniqueHandle process(OpenProcess(access, FALSE, processId));
    UniqueHandle token;
    if (!process || !OpenProcessToken(process.get(), TOKEN_QUERY, token.receive())) {
        return failedCallText("the shell's token: OpenProcessToken", GetLastError());
    }
    return elevatedShellReason(token.get());
}

// The test build's double: started with the program (quoted) and the
// arguments, in place of the shell's ShellExecute.
unsigned runShellDouble(const std::string& target, const std::string& arguments) {
    Executor executor(desktopShellForTesting);
    executor.setArguments(quoteArgument(target) + " " + arguments);
    executor.setWait(true);
    if (!executor.startExecution()) {
        const unsigned error = executor.lastError();
        LOG_ERROR(failedCallText("ExecProcessAsDesktopUser: Executor.exec()", error));
        return error;
    }
    // The shell's own exit code says nothing about the program it started.
    executor.finishExecution();
    return 0;
}

}  // namespace

std::string elevatedShellReason(HANDLE token) {
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
    DWORD size = 0;
    if (!GetTokenInformation(token, TokenElevationType, &type, sizeof type, &size)) {
        const DWORD error = GetLastError();
        // Windows before Vista knows no elevation: every token is the user's own.
        if (error == ERROR_INVALID_PARAMETER) return std::string();
        return failedCallText("the shell's token: GetTokenInformation(TokenElevationType)", error);
    }
    // The full token of an administrator whose desktop runs with the limited one.
    if (type == TokenElevationTypeFull) return "the shell runs elevated";
    return std::string();
}

void Executor::setDesktopShellForTesting(const std::string& path) { desktopShellForTesting = path; }

unsigned Executor::ExecProcessAsDesktopUser(const std::string& applicationPath,
                                            const std::string& arguments) {
    TDS_SCOPE_TRACE("Executor::ExecProcessAsDesktopUser");
    const std::string target = tstrings::trim(applicationPath, " \t");
    if (target.empty()) {
        LOG_ERROR("ExecProcessAsDesktopUser: appPath is empty");
        return ERROR_FUNCTION_FAILED;
    }
    LOG_INFO("ExecProcessAsDesktopUser: " << target << " " << arguments);
    if (!desktopShellForTesting.empty()) return runShellDouble(target, arguments);

    try {
        return launchThroughDesktopShell(target, arguments);
    } catch (const std::exception& e) {
        LOG_ERROR("ExecProcessAsDesktopUser: " << e.what());
        return ERROR_FUNCTION_FAILED;
    }
}

unsigned Executor::launchThroughDesktopShell(const std::string& target,
                                             const std::string& arguments) {
    ComInitializer com;
    ComPtr<IShellDispatch2> shell;
    HWND desktop = nullptr;
    const unsigned found = findDesktopShell(shell, desktop);
    if (found != 0) return found;
    const std::string reason = shellProcessReason(desktop);
    if (!reason.empty()) {
        LOG_ERROR(
            "ExecProcessAsDesktopUser: the desktop shell is not the desktop user's: " << reason);
        return ERROR_ACCESS_DENIED;
    }
    const Bstr file(target);
    const Bstr parameters(arguments);
    // Started in the system folder, never in the installer's (the user's Downloads).
    const Bstr folder(SysInfo::getSystem32Dir());
    const Bstr open("open");
    VARIANT show;
    VariantInit(&show);
    show.vt = VT_I4;
    show.lVal = SW_SHOWNORMAL;
    const HRESULT hr = shell->ShellExecute(file.get(), stringVariant(parameters),
                                           stringVariant(folder), stringVariant(open), show);
    if (FAILED(hr)) return failed("ShellExecute", hr);
    return 0;
}
