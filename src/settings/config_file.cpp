/*
 * Turns a configuration into text and writes it under a canonical name, and composes the runtime
 * configuration file's path.
 */
#include "settings/config_file.h"

#include <stdexcept>

#include "foundation/tds_error.h"
#include "settings/file_system.h"
#include "settings/serializer.h"
#include "settings/settings_exception.h"

namespace settings_impl {

const char kRuntimeConfigSubPath[] = "\\Corvane\\Teko\\teko.settings.cfg";

std::string runtimeConfigPath() { return commonAppDataDir() + kRuntimeConfigSubPath; }

void saveConfigText(const IConfig& config, const FileName& name) {
    PlainTextEntrySerializer serializer;
    serializeConfig(config, serializer, true);
    std::string text = serializer.text();
    // Checked before saveTextFile() runs, so a wrong name leaves the disk untouched.
    if (!name.isCanonical()) {
        TDS_THROW(std::logic_error("canonicalized file name expected"));
    }
    if (text.empty()) text = " ";
    // Text mode for an existing file, as it has always been rewritten.
    const int code = saveTextFile(name, text, true);
    // saveTextFile() reports failure by its return code, which becomes an exception here.
    if (code != settings::kSuccess) TDS_THROW(settings::Exception(code));
}

}  // namespace settings_impl
