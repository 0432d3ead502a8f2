// PageConfig says where a dialog's page comes from and in which language it is shown.
#pragma once

#include <string>

namespace ui {

struct PageConfig {
    std::string locale;   // a locale name such as "en" or "pt_BR"
    std::string baseUrl;  // empty: the program's own resources
};

#if defined(_WIN32)
// The process-wide configuration: the user's preferred supported locale ("en"
// when none is supported) and the program's resources. Built during static initialisation.
const PageConfig& defaultPageConfig();
#endif

}  // namespace ui
