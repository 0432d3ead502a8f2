// Every address the installer fetches passes this one check, on the address
// as WinINet splits it (the parts a request then connects to): HTTPS only, and
// one of the maker's hosts where the fetch must come from the maker. It is
// made before a request is sent and again on the address that answered, after
// any redirect.
#pragma once

#include <string>

#include "foundation/win.h"

#include <wininet.h>

namespace net {

// Where a fetch may go.
enum class Hosts {
    any,     // any HTTPS host: what comes from there is checked by its digest
    makers,  // the maker's hosts (IsTrustedSource), over HTTPS
};

// Why an address is refused.
enum class AddressRefusal {
    none,
    notAnAddress,   // WinINet cannot split it
    otherScheme,    // neither https nor http (file:, ftp:, ...)
    plainHttp,      // http where only https is allowed
    notMakersHost,  // not one of the maker's hosts
};

// An address as WinINet splits it.
struct FetchAddress {
    bool secure = false;  // https
    std::string host;
    INTERNET_PORT port = 0;
    std::string userName;
    std::string password;
    std::string object;  // the path ("/" when empty) and the query
};

// Splits `url` with InternetCrackUrlA and accepts it by `hosts`: https (or
// http too where `allowHttp`), and for Hosts::makers a host that
// IsTrustedSource accepts both in the address as written and as WinINet split
// it. `address` holds the parts when the answer is none.
AddressRefusal checkFetchAddress(const std::string& url, Hosts hosts, bool allowHttp,
                                 FetchAddress& address);

// For the log: "only HTTPS addresses may be fetched", ...
const char* describe(AddressRefusal refusal);

// The Windows error that a refusal is recorded with.
DWORD refusalError(AddressRefusal refusal);

}  // namespace net
