// Addresses of the pages that the program carries as resources: the res: URL
// of the program's own file, which relative references in a page resolve against.
#pragma once

#include <string>

namespace ui {

// "res://" + `programPath` + "/", with every "\" written "%5C" and then every
// blank "%20": C:\Program Files\a.exe gives res://C:%5CProgram%20Files%5Ca.exe/
std::string resourceBaseUrlFor(const std::string& programPath);

// `url` is a page of the resources at `baseUrl` (as resourceBaseUrlFor builds
// it): the base followed by a plain file name. The browser may report an
// address with its escapes decoded or its letters in another case; neither
// counts as a difference.
bool isPageOf(const std::string& url, const std::string& baseUrl);
// The page's file name that `url` names below `baseUrl`, in lower case
// ("tekoscrub.html"); empty when `url` is no page of that base.
std::string pageNameOf(const std::string& url, const std::string& baseUrl);
// `url` lies below `baseUrl` at all (a page or not), escapes and case aside.
bool isBelowBase(const std::string& url, const std::string& baseUrl);
// The two addresses are the same, escapes and letter case aside.
bool isSameAddress(const std::string& a, const std::string& b);
// A link that a page may ask to open in the user's web browser: an http or
// https address with a host, without blanks, quotes, backslashes or control
// characters (so that it stays one argument of the browser's command line).
bool isOpenableLink(const std::string& target);

#if defined(_WIN32)
// The base URL of this program's own resources in UTF-8, built once during
// static initialisation.
const std::string& resourceBaseUrl();
#endif

}  // namespace ui
