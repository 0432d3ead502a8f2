#include "net/machine_proxy_win.h"

#include "foundation/win.h"

#include <winhttp.h>

#include "foundation/log_exception.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "platform/dll_win.h"

namespace net {

namespace {

typedef BOOL WINAPI GetDefaultProxyFn(WINHTTP_PROXY_INFO* info);

// Takes a text that WinHTTP allocated, and frees it.
std::string takeText(LPWSTR text) {
    if (text == nullptr) return std::string();
    const std::string result = tstrings::toAnsi(text);
    GlobalFree(text);
    return result;
}

}  // namespace

bool machineProxy(std::string& proxy, std::string& bypass) {
    proxy.clear();
    bypass.clear();
    return guarded(TDS_CATCH_SITE, false, [&] {
        // Loaded by full path for this one call: the import table names only
        // what Windows takes from its own folder.
        const DllFunction<GetDefaultProxyFn> getDefaultProxy(systemDll("winhttp"),
                                                             "WinHttpGetDefaultProxyConfiguration");
        WINHTTP_PROXY_INFO info = {};
        if (!getDefaultProxy.available() || !getDefaultProxy(&info)) {
            LOG_WARNING("The machine's proxy setting cannot be read (" << GetLastError()
                                                                       << "): connecting directly");
            return false;
        }
        proxy = takeText(info.lpszProxy);
        bypass = takeText(info.lpszProxyBypass);
        return info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && !proxy.empty();
    });
}

}  // namespace net
