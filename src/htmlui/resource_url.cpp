#include "htmlui/resource_url.h"

#include "foundation/tstrings.h"

#if defined(_WIN32)
#include "foundation/win.h"
#endif

namespace ui {

std::string resourceBaseUrlFor(const std::string& programPath) {
    std::string url = "res://" + programPath + "/";
    url = tstrings::replaceAll(url, "\\", "%5C");
    return tstrings::replaceAll(url, " ", "%20");
}

#if defined(_WIN32)
namespace {

std::string programResourceBaseUrl() {
    char path[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return resourceBaseUrlFor(std::string(path, length < MAX_PATH ? length : MAX_PATH));
}

const std::string& initialBaseUrl = resourceBaseUrl();

}  // namespace

const std::string& resourceBaseUrl() {
    static const std::string url = programResourceBaseUrl();
    return url;
}
#endif

}  // namespace ui
