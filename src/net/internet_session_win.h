// What every fetch of the elevated installer shares, whether HttpConnection
// or a package download makes it: how its WinINet session is opened, the
// flags of its requests, and the checks of the server that answered. Nothing
// of it is taken from the user who runs the installer: not the user's proxy
// settings (a proxy or a proxy script of theirs), not the user's cache or
// cookies, not root certificates that only the user trusts.
#pragma once

#include <string>

#include "foundation/win.h"

#include <wincrypt.h>
#include <wininet.h>

#include "net/fetch_address_win.h"

namespace net {

// Opens the session of one fetch: through the machine's proxy (machineProxy)
// when the machine names one, otherwise directly. Null on failure (the last
// error kept).
HINTERNET openInternetSession(const std::string& userAgent);

// The flags of every request: never answered from the cache nor kept in it,
// passed on to the origin server by any proxy cache, without cookies, the
// connection kept; INTERNET_FLAG_SECURE for https.
DWORD fetchRequestFlags(bool secure);

// The errors of a server certificate. Nobody is asked to accept one: the
// certificate either is trusted by the machine or the fetch fails.
bool isServerCertificateError(DWORD error);

// After `request` was sent: the address that answered (after any redirect)
// passes checkFetchAddress with `hosts` and `allowHttp`, and the certificate
// chain of an HTTPS server is trusted by the machine for that host
// (machineTrustsServerChain). Empty when both hold; otherwise why, and
// `error` the Windows error to record (a certificate error of WinINet's own).
std::string checkAnsweringServer(HINTERNET request, Hosts hosts, bool allowHttp, DWORD& error);

// Verifies the chain that a server presented, built again from its own
// certificates with the machine's chain engine (roots of the machine's stores,
// which only administrators change, never the user's) and the SSL policy for
// `host`. 0 when trusted, else the policy's error (CERT_E_UNTRUSTEDROOT,
// CERT_E_CN_NO_MATCH, ...).
LONG machineTrustsServerChain(PCCERT_CHAIN_CONTEXT presented, const std::string& host);

}  // namespace net
