// The proxy of the whole machine: WinHTTP's default configuration, which only
// administrators can set ("netsh winhttp set proxy", or "netsh winhttp import
// proxy source=ie" from their own settings) and which services and SYSTEM
// use. Kept apart because winhttp.h and wininet.h cannot be included together.
#pragma once

#include <string>

namespace net {

// True with the proxy list ("host:port", or "http=host:port;https=host:port")
// and the bypass list ("<local>;*.example") when the machine names a proxy;
// false when it names none or it cannot be read: connect directly.
bool machineProxy(std::string& proxy, std::string& bypass);

}  // namespace net
