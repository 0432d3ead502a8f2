/*
 * Finds the default browser, opens addresses in it and tells whether a given browser is
 * registered. The default comes from the shell's association for .html, and launchDefault has
 * Executor start that program with the address as its argument. isInstalled does not use the
 * association: it looks for the browser's subkey in the registry. A failed lookup throws, which
 * launchDefault logs and turns into false.
 */
#include "platform/browsers_win.h"

#include "foundation/win.h"

#include <shlwapi.h>

#include <stdexcept>
#include <vector>

#include "foundation/error_text.h"
#include "foundation/log_exception.h"
#include "foundation/logger.h"
#include "foundation/tds_error.h"
#include "foundation/tstrings.h"
#include "platform/command_line.h"
#include "platform/executor_win.h"
#include "platform/reg_key_win.h"

namespace {

const char kStartMenuInternet[] = "Software\\Clients\\StartMenuInternet";
const char kInternetExplorerKey[] = "IEXPLORE.EXE";
const char kFirefoxKey[] = "FIREFOX.EXE";
const char kChromePrefix[] = "Google Chrome";

}  // namespace

namespace browsers {

std::string getDefaultBrowserPath() {
    // Asked of the association itself: a page made for the question in the
    // user's temporary folder could be swapped for a link before it is deleted.
    std::vector<char> program(MAX_PATH, '\0');
    HRESULT result = E_FAIL;
    // ASSOCF_NOTRUNCATE makes a short buffer an error instead of cutting the path. If 300
    // characters are needed, the first call with MAX_PATH (260) gives E_POINTER and sets `size` to
    // 300, and the second call gets a buffer that large.
    for (int attempt = 0; attempt < 2; ++attempt) {
        DWORD size = static_cast<DWORD>(program.size());
        result = AssocQueryStringA(ASSOCF_INIT_IGNOREUNKNOWN | ASSOCF_NOTRUNCATE,
                                   ASSOCSTR_EXECUTABLE, ".html", "open", program.data(), &size);
        if (result != E_POINTER || size <= program.size()) break;
        program.assign(size, '\0');
    }
    // Success with an empty text counts as not found. The return value ends at the first null, so
    // the rest of the buffer is dropped.
    if (SUCCEEDED(result) && program[0] != '\0') {
        return program.data();
    }
    LOG_ERROR(
        tstrings::format("%s failed with %s", "AssocQueryString", comErrorText(result).c_str()));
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

// The 32-bit and 64-bit registry views are separate, so an answer holds only for the view asked.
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
                    // Both sides are in lower case and the name is cut to the prefix's 13
                    // characters, so "Google Chrome.ABC" matches. A shorter name stays as it is
                    // and differs.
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
