// Executor::ExecProcessAsDesktopUser: the elevated installer cannot hand its
// own token down, so it writes a shortcut to the program and lets the shell
// (which runs as the desktop user) open it.
#include "platform/executor_win.h"

#include <objbase.h>
#include <shlobj.h>

#include <memory>
#include <stdexcept>
#include <utility>

#include "foundation/error_text.h"
#include "foundation/file_path.h"
#include "foundation/logger.h"
#include "foundation/scope_trace.h"
#include "foundation/tstrings.h"
#include "platform/admin_only_win.h"
#include "platform/com_initializer_win.h"
#include "platform/com_ptr_win.h"
#include "platform/sys_info.h"

namespace {

const char kVendorFolder[] = "Corvane";
const char kWorkFolder[] = "tmpinstall";
const char kShortcutName[] = "tekotmp.lnk";
const char kShellProgram[] = "explorer.exe ";

std::string desktopShellForTesting;

std::string shellProgram() {
    if (!desktopShellForTesting.empty()) {
        return desktopShellForTesting;
    }
    const std::string dir =
        SysInfo::isWow64() ? SysInfo::getSystem32Dir() : SysInfo::getWindowsDir();
    return joinPath(dir, kShellProgram);
}

// Removes the shortcut and the work folder however the launch ends; the vendor
// folder above them stays. The shortcut is deleted through the folders still
// held, never by its path again; the folder goes once they are let go.
class ShortcutCleanup {
  public:
    ShortcutCleanup() = default;
    ~ShortcutCleanup() {
        if (held_ && !shortcut_.empty()) {
            UniqueHandle file;
            DWORD error = ERROR_SUCCESS;
            std::string why;
            const HeldPath::Step step =
                held_->open(tstrings::fromAnsi(kShortcutName), DELETE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                            false, file, why, error);
            if (step == HeldPath::Refused) {
                LOG_ERROR("The shortcut is left: " << why);
            } else if (step == HeldPath::Entered && !deleteThroughHandle(file.get(), why)) {
                report("DeleteFile(" + shortcut_ + ")", GetLastError());
            }
        }
        held_.reset();
        if (!folder_.empty() && !RemoveDirectoryA(folder_.c_str())) {
            report("RemoveDirectory(" + folder_ + ")", GetLastError());
        }
    }
    ShortcutCleanup(const ShortcutCleanup&) = delete;
    ShortcutCleanup& operator=(const ShortcutCleanup&) = delete;
    // The work folder, held by `held` (entered last), and the shortcut's path in it.
    void set(std::unique_ptr<HeldPath> held, const std::string& shortcut,
             const std::string& folder) {
        held_ = std::move(held);
        shortcut_ = shortcut;
        folder_ = folder;
    }

  private:
    static void report(const std::string& call, DWORD error) {
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            LOG_ERROR(failedCallText(call, error));
        }
    }

    std::unique_ptr<HeldPath> held_;
    std::string shortcut_;
    std::string folder_;
};

// Writes the shortcut; every failure is logged. Returns the failing HRESULT, or S_OK.
HRESULT saveShortcut(const std::string& shortcut, const std::string& target,
                     const std::string& arguments) {
    ComInitializer com;
    ComPtr<IShellLinkA> link;
    // The identifiers come from the headers (__uuidof): naming IID_* links the system's whole
    // table of identifiers into the exe.
    HRESULT hr = CoCreateInstance(__uuidof(ShellLink), nullptr, CLSCTX_ALL, __uuidof(IShellLinkA),
                                  link.outVoid());
    if (FAILED(hr)) {
        LOG_ERROR("CreateShortCutItem() - pTekoShortCutItem.CoCreateInstance call failed");
        return hr;
    }
    hr = link->SetPath(target.c_str());
    if (FAILED(hr)) {
        LOG_ERROR(tstrings::format(
            "%s failed with %s",
            ("ExecProcessAsDesktopUser: pTekoShortCutItem->SetPath(" + target + ") call failed")
                .c_str(),
            comErrorText(hr).c_str()));
        return hr;
    }
    hr = link->SetArguments(arguments.c_str());
    if (FAILED(hr)) {
        LOG_ERROR(tstrings::format("%s failed with %s",
                                   ("ExecProcessAsDesktopUser: pTekoShortCutItem->SetArguments(" +
                                    arguments + ") call failed")
                                       .c_str(),
                                   comErrorText(hr).c_str()));
        return hr;
    }
    ComPtr<IPersistFile> file;
    hr = link->QueryInterface(__uuidof(IPersistFile), file.outVoid());
    if (FAILED(hr)) {
        LOG_ERROR("CreateShortCutItem() - pTekoShortCutItem->QueryInterface call failed");
        return hr;
    }
    hr = file->Save(tstrings::fromAnsi(shortcut).c_str(), TRUE);
    if (FAILED(hr)) {
        LOG_ERROR("CreateShortCutItem() - pTekoShortCutItemFile->Save call failed");
    }
    return hr;
}

}  // namespace

void Executor::setDesktopShellForTesting(const std::string& path) { desktopShellForTesting = path; }

unsigned Executor::ExecProcessAsDesktopUser(const std::string& applicationPath,
                                            const std::string& arguments) {
    TDS_SCOPE_TRACE("Executor::ExecProcessAsDesktopUser");
    const std::string target = tstrings::trim(applicationPath, " \t");
    if (target.empty()) {
        LOG_ERROR("ExecProcessAsDesktopUser: appPath is empty");
        return ERROR_FUNCTION_FAILED;
    }
    const std::string shell = shellProgram();

    // The shortcut lies in a folder made for it that only administrators can
    // change, reached without following a link: a program started elevated
    // from a shortcut that anyone could rewrite would be anyone's program.
    // The cleanup keeps the folders held until the shortcut is gone.
    ShortcutCleanup cleanup;
    std::unique_ptr<HeldPath> held;
    std::string shortcut;
    std::string why;
    try {
        const std::string common = SysInfo::getCommonAppDataDir();
        held.reset(new HeldPath(tstrings::fromAnsi(common)));
        if (held->enter(tstrings::fromAnsi(kVendorFolder), true, false, why) == HeldPath::Entered) {
            const std::string workFolder = joinPath(joinPath(common, kVendorFolder), kWorkFolder);
            const HeldPath::Step step =
                held->enter(tstrings::fromAnsi(kWorkFolder), true, true, why);
            if (step == HeldPath::Entered) {
                shortcut = joinPath(workFolder, kShortcutName);
                cleanup.set(std::move(held), shortcut, workFolder);
            }
        }
    } catch (const std::runtime_error& e) {
        why = e.what();
    }
    if (shortcut.empty()) {
        LOG_ERROR("ExecProcessAsDesktopUser: " << why);
        LOG_ERROR(failedCallText("ExecProcessAsDesktopUser failed to create temporary shortcut",
                                 ERROR_ACCESS_DENIED));
        return ERROR_ACCESS_DENIED;
    }
    const HRESULT saved = saveShortcut(shortcut, target, arguments);
    if (FAILED(saved)) {
        DWORD error = GetLastError();
        if (error == 0) {
            // COM failures need not set the thread's error; still never report success.
            error = HRESULT_FACILITY(saved) == FACILITY_WIN32 ? HRESULT_CODE(saved)
                                                              : ERROR_FUNCTION_FAILED;
        }
        LOG_ERROR(
            failedCallText("ExecProcessAsDesktopUser failed to create temporary shortcut", error));
        return error;
    }

    Executor executor(shell);
    // Quoted: the common folder has blanks on older systems.
    executor.setArguments("\"" + shortcut + "\"");
    executor.setWait(true);
    executor.setTimeout(INFINITE);
    unsigned result = 0;
    if (executor.startExecution()) {
        // The shell's own exit code says nothing about the program it opened.
        executor.finishExecution();
    } else {
        result = executor.lastError();
        LOG_ERROR(failedCallText("ExecProcessAsDesktopUser: Executor.exec()", result));
    }
    return result;
}
