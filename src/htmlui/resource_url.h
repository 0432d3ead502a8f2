// Addresses of the pages that the program carries as resources: the res: URL
// of the program's own file, which relative references in a page resolve against.
#pragma once

#include <string>

namespace ui {

// "res://" + `programPath` + "/", with every "\" written "%5C" and then every
// blank "%20": C:\Program Files\a.exe gives res://C:%5CProgram%20Files%5Ca.exe/
std::string resourceBaseUrlFor(const std::string& programPath);

#if defined(_WIN32)
// The base URL of this program's own resources, built once during static initialisation.
const std::string& resourceBaseUrl();
#endif

}  // namespace ui
