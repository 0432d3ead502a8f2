/*
 * Builds the res: address under which the program's pages are reached, and sorts the addresses a
 * browser reports into pages, others below the base, and the rest. Base and address both pass
 * through normalised() before they are compared, so neither escapes nor letter case affect the
 * outcome. isPageOf only asks whether pageNameOf found a name, and pageNameOf first asks
 * isBelowBase. Links for the web browser are judged separately, on their raw text.
 */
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

namespace {

const size_t kMaxLinkLength = 2048;

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// `url` with every %XX escape decoded and every ASCII letter in lower case.
std::string normalised(const std::string& url) {
    // One pass only: "%255C" becomes "%5c", not a backslash. Lower case comes last because an
    // escape may hold a capital: "%4A" gives "J", then "j".
    std::string text;
    for (size_t i = 0; i < url.size(); ++i) {
        if (url[i] == '%' && i + 2 < url.size() && hexValue(url[i + 1]) >= 0 &&
            hexValue(url[i + 2]) >= 0) {
            text += static_cast<char>(hexValue(url[i + 1]) * 16 + hexValue(url[i + 2]));
            i += 2;
        } else {
            text += url[i];
        }
    }
    return tstrings::toLower(text);
}

bool startsWithNoCase(const std::string& text, const char* prefix) {
    return tstrings::toLower(text.substr(0, std::string(prefix).size())) == prefix;
}

}  // namespace

bool isBelowBase(const std::string& url, const std::string& baseUrl) {
    const std::string address = normalised(url);
    const std::string base = normalised(baseUrl);
    return !base.empty() && address.size() >= base.size() &&
           address.compare(0, base.size(), base) == 0;
}

std::string pageNameOf(const std::string& url, const std::string& baseUrl) {
    if (!isBelowBase(url, baseUrl)) return std::string();
    // The offset is the decoded base's length, as each "%5C" shrinks from three characters to one.
    const std::string name = normalised(url).substr(normalised(baseUrl).size());
    if (name.empty() || name[0] == '.') {
        return std::string();
    }
    // Checked after decoding, so "a.html%2Fb" is refused for its slash.
    for (char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
              c == '-')) {
            return std::string();
        }
    }
    return name;
}

bool isPageOf(const std::string& url, const std::string& baseUrl) {
    return !pageNameOf(url, baseUrl).empty();
}

bool isSameAddress(const std::string& a, const std::string& b) {
    return normalised(a) == normalised(b);
}

bool isOpenableLink(const std::string& target) {
    size_t host = 0;
    if (startsWithNoCase(target, "https://")) {
        host = 8;
    } else if (startsWithNoCase(target, "http://")) {
        host = 7;
    } else {
        return false;
    }
    if (target.size() <= host || target.size() > kMaxLinkLength || target[host] == '/') {
        return false;
    }
    for (char c : target) {
        // Unsigned, since UTF-8 bytes above 0x7F would be negative in a signed char and count as
        // control characters.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F || c == '"' || c == '\\') {
            return false;
        }
    }
    return true;
}

#if defined(_WIN32)
namespace {

// In UTF-8, as every address the pages and the browser control exchange: the
// program's folder (the user's Downloads) may be named in letters outside ASCII,
// and outside the ANSI code page too.
std::string programResourceBaseUrl() {
    wchar_t path[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return resourceBaseUrlFor(
        tstrings::toUtf8(std::wstring(path, length < MAX_PATH ? length : MAX_PATH)));
}

// This initialiser makes the first call, which fills the static string inside resourceBaseUrl().
const std::string& initialBaseUrl = resourceBaseUrl();

}  // namespace

const std::string& resourceBaseUrl() {
    static const std::string url = programResourceBaseUrl();
    return url;
}
#endif

}  // namespace ui
