#include "platform/browsers_win.h"

#include "foundation/win.h"

#include <shellapi.h>

#include <stdexcept>

#include "foundation/error_text.h"
#include "foundation/log_exception.h"
#include "foundation/logger.h"
#include "foundation/tds_error.h"
#include "foundation/tstrings.h"
#include "platform/command_line.h"
#include "platform/executor_win.h"
#include "platform/file_utils_win.h"
#include "platform/reg_key_win.h"
#include "platform/sys_info.h"

namespace {

const char kStartMenuInternet[] = "Software\\Clients\\StartMenuInternet";
const char kInternetExplorerKey[] = "IEXPLORE.EXE";
const char kFirefoxKey[] = "FIREFOX.EXE";
const char kChromePrefix[] = "Google Chrome";

}  // namespace

namespace browsers {

std::string getDefaultBrowserPath() {
    // Windows answers for a file, so ask for an empty page of our own.
    const std::string page = createTempFile(SysInfo::getTempDir(), "tds", "html");
    char program[MAX_PATH] = {};
    const HINSTANCE found = FindExecutableA(page.c_str(), nullptr, program);
    const DWORD error = GetLastError();
    tryDeleteFile(page);
    if (reinterpret_cast<INT_PTR>(found) > 32) {
        return program;
    }
    LOG_ERROR(failedCallText("FindExecutable", error));
    throw std::runtime_error("cannot find default browser");
}

bool launchDefault(const std::string& url) {
    try {
        const std::string program = getDefaultBrowserPath();
        // Quoted: the address is one argument, whatever it holds.
        if (Executor::ExecProcessAsDesktopUser(program, quoteArgument(url)) != 0) {
            throw std::runtime_error("execAsDesktopUser failed");
        }
        return true;
    } catch (const std::exception& e) {
        LOG_ERROR(e.what());
        return false;
    }
}

bool isInstalled(int browserId, bool use32BitView) {
    return guarded(TDS_CATCH_SITE, false, [&] {
        const RegKey& root = use32BitView ? RegKey::localMachine32() : RegKey::localMachine64();
        const RegKey clients(root, kStartMenuInternet);
        switch (browserId) {
            case kInternetExplorer:
                return RegKey::exists(clients, kInternetExplorerKey);
            case kFirefox:
                return RegKey::exists(clients, kFirefoxKey);
            case kChrome: {
                // Chrome registers "Google Chrome" plus an install-specific suffix.
                const std::string prefix = tstrings::toLower(kChromePrefix);
                for (const std::string& name : clients.enumSubkeys()) {
                    if (tstrings::toLower(name.substr(0, prefix.size())) == prefix) {
                        return true;
                    }
                }
                return false;
            }
            default:
                TDS_THROW(std::logic_error("unexpected browserId"));
        }
        return false;
    });
}

}  // namespace browsers
