/*
 * Splits a URL with WinInet and decides whether it may be fetched. checkFetchAddress tests the
 * scheme first, then fills in the FetchAddress, and last compares the host with the maker's hosts
 * if the caller asks for that. describe and refusalError turn its answer into words and into a
 * Windows error code.
 */
#include "net/fetch_address_win.h"

#include "foundation/tstrings.h"
#include "product/trusted_source.h"

namespace net {

namespace {

// The parts point into the URL and have no ending zero, so the length marks their end; a null
// pointer gives an empty text.
std::string piece(const char* text, DWORD length) {
    return text != nullptr ? std::string(text, length) : std::string();
}

// The host and port that a request connects to, as an address of its own.
std::string connectedAddress(const FetchAddress& address) {
    const bool defaultPort = address.port == INTERNET_DEFAULT_HTTPS_PORT;
    return "https://" + address.host +
           (defaultPort ? std::string() : ":" + tstrings::toString(address.port)) + "/";
}

}  // namespace

AddressRefusal checkFetchAddress(const std::string& url, Hosts hosts, bool allowHttp,
                                 FetchAddress& address) {
    // Clears what an earlier call left. A refused scheme leaves the address empty, but
    // notMakersHost leaves it filled in, so callers must go by the result.
    address = FetchAddress();
    URL_COMPONENTSA parts;
    ZeroMemory(&parts, sizeof parts);
    parts.dwStructSize = sizeof parts;
    // Lengths of 1 ask for pointers into the URL itself.
    parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUserNameLength = 1;
    parts.dwPasswordLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = 1;
    if (url.empty() || !InternetCrackUrlA(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) {
        return AddressRefusal::notAnAddress;
    }
    if (parts.nScheme == INTERNET_SCHEME_HTTP) {
        if (!allowHttp) return AddressRefusal::plainHttp;
    } else if (parts.nScheme != INTERNET_SCHEME_HTTPS) {
        return AddressRefusal::otherScheme;
    }
    address.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    address.host = piece(parts.lpszHostName, parts.dwHostNameLength);
    address.port = parts.nPort;
    address.userName = piece(parts.lpszUserName, parts.dwUserNameLength);
    address.password = piece(parts.lpszPassword, parts.dwPasswordLength);
    address.object = piece(parts.lpszUrlPath, parts.dwUrlPathLength);
    // A request needs a path: an empty one with the extra part "?q=1" becomes "/?q=1".
    if (address.object.empty()) address.object = "/";
    address.object += piece(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (address.host.empty()) return AddressRefusal::notAnAddress;
    // Both readings must name one of the maker's hosts, so that no difference
    // between them (a "\" or "@" in the address, say) lets another one pass.
    if (hosts == Hosts::makers &&
        (!address.secure || !IsTrustedSource(url) || !address.userName.empty() ||
         !address.password.empty() || !IsTrustedSource(connectedAddress(address)))) {
        return AddressRefusal::notMakersHost;
    }
    return AddressRefusal::none;
}

const char* describe(AddressRefusal refusal) {
    switch (refusal) {
        case AddressRefusal::none:
            return "accepted";
        case AddressRefusal::notAnAddress:
            return "it is not an address";
        case AddressRefusal::otherScheme:
            return "only HTTPS addresses may be fetched";
        case AddressRefusal::plainHttp:
            return "only HTTPS addresses may be fetched, not plain HTTP";
        case AddressRefusal::notMakersHost:
            return "it is not one of the maker's hosts";
    }
    // Reached only by a value that no case names.
    return "refused";
}

// Both scheme refusals share one code, as do the other two, so only describe tells them apart.
DWORD refusalError(AddressRefusal refusal) {
    switch (refusal) {
        case AddressRefusal::none:
            return ERROR_SUCCESS;
        case AddressRefusal::otherScheme:
        case AddressRefusal::plainHttp:
            return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
        case AddressRefusal::notAnAddress:
        case AddressRefusal::notMakersHost:
            break;
    }
    return ERROR_INTERNET_INVALID_URL;
}

}  // namespace net
