/*
 * Decides from a URL's scheme, host and port alone whether it belongs to the maker. The URL is
 * first cut into an Authority with lower-case scheme and host, then matched against the domains of
 * the product settings. A URL that cannot be cut, or whose scheme is neither http nor https, is
 * refused before any domain is looked at.
 */
#include "product/trusted_source.h"

#include <cctype>

#include "foundation/tstrings.h"
#include "product/product_settings.h"

namespace {

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool isFourDigitPort(const std::string& port) {
    if (port.size() != 4) {
        return false;
    }
    for (char c : port) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

struct Authority {
    std::string scheme;
    std::string host;  // lower case
    bool hasPort = false;
    std::string port;
};

// Splits "scheme://host[:port]/..." without trusting anything after the host.
bool splitAuthority(const std::string& url, Authority& out) {
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) {
        return false;
    }
    out.scheme = tstrings::toLower(url.substr(0, schemeEnd));
    const size_t begin = schemeEnd + 3;
    // A backslash ends the authority as a slash does, so nothing behind it can become part of the
    // host.
    const size_t end = url.find_first_of("/?#\\", begin);
    std::string authority =
        url.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    if (authority.find('@') != std::string::npos) {
        return false;  // credentials in the URL: never one of ours
    }
    const size_t colon = authority.find(':');
    if (colon != std::string::npos) {
        out.hasPort = true;
        // "host:" gives an empty port with hasPort set, which is refused later because it is not
        // four digits.
        out.port = authority.substr(colon + 1);
        authority.erase(colon);
    }
    out.host = tstrings::toLower(authority);
    return !out.host.empty();
}

}  // namespace

bool IsTrustedSource(const std::string& url) {
    Authority a;
    if (!splitAuthority(url, a) || (a.scheme != "http" && a.scheme != "https")) {
        return false;
    }
    const std::string product = product::kProductDomain;
    const std::string older = product::kOlderMakerDomain;
    const std::string current = product::kCurrentMakerDomain;
    if (a.scheme == "http" && !a.hasPort &&
        (a.host == product || a.host == "www." + product ||
         a.host == product::kProductHostUnderOlderDomain)) {
        return true;
    }
    if (!a.hasPort && endsWith(a.host, "." + current)) {
        return true;
    }
    // The dot put before the domain demands a label boundary: "evilteko.example" does not end with
    // ".teko.example", and neither does the bare "teko.example", which only the plain HTTP case
    // above accepts.
    return (endsWith(a.host, "." + product) || endsWith(a.host, "." + older)) &&
           (!a.hasPort || isFourDigitPort(a.port));
}
