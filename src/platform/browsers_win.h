// The browsers on this machine: the program that opens web pages by default,
// opening a page in it as the desktop user (the installer may run elevated),
// and whether one of the three browsers that the metrics report is registered.
#pragma once

#include <string>

namespace browsers {

// Browser ids.
const int kInternetExplorer = 0;
const int kFirefox = 1;
const int kChrome = 2;

// Full path of the program that Windows opens .html files with; throws
// std::runtime_error "cannot find default browser" when there is none.
std::string getDefaultBrowserPath();

// Opens `url` in the default browser as the desktop user; false (after an ERROR
// record) when there is no default browser or the launch failed.
bool launchDefault(const std::string& url);

// Whether the browser is registered under HKLM\Software\Clients\StartMenuInternet,
// read in the 32-bit view when `use32BitView`, else in the 64-bit view. Never
// throws: a missing key or an unknown id is logged and gives false.
bool isInstalled(int browserId, bool use32BitView);

}  // namespace browsers
