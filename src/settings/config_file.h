// Writing a configuration file, and where the runtime configuration file lives.
#pragma once

#include <string>

#include "settings/config.h"
#include "settings/file_name.h"

namespace settings_impl {

// Below the common application data folder.
extern const char kRuntimeConfigSubPath[];

// The full UTF-8 name of the runtime configuration file; settings::Exception
// 200 when the common application data folder cannot be had.
std::string runtimeConfigPath();

// Writes `config` as text to the canonical `name`, creating the folders on the
// way (311 when one cannot be created). An existing file is rewritten through
// a text-mode stream and keeps its access list; its old content stays whole
// until the new one is complete (304, 306 leave it as it was). A new file gets
// the access list of the runtime configuration file. An empty configuration
// is written as a single blank, so that the file is never empty.
// std::logic_error when `name` is not canonical.
void saveConfigText(const IConfig& config, const FileName& name);

}  // namespace settings_impl
