// Whether a URL points at one of the maker's hosts, so that the installer may
// download from it, post pings to it or ask it for the country.
#pragma once

#include <string>

// True for: plain HTTP on the product domain, its www host or the product's host
// under the older maker's domain; any host under the current maker's domain;
// any host under the product or older maker's domain, optionally with a
// four-digit port. The host is taken from the URL itself, so text elsewhere in
// the URL (a path or query naming a maker's host) trusts nothing.
bool IsTrustedSource(const std::string& url);
