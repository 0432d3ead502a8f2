#include "settings/config_file.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include "foundation/tds_error.h"
#include "settings/file_system.h"
#include "settings/serializer.h"
#include "settings/settings_exception.h"

namespace settings_impl {

const char kRuntimeConfigSubPath[] = "\\Corvane\\Teko\\teko.settings.cfg";

namespace {

// Beside the file it replaces, so that the final move stays on one volume.
const char kReplacementSuffix[] = ".new";

[[noreturn]] void fail(int code) { TDS_THROW(settings::Exception(code)); }

void createFolders(const FileName& name) {
    bool absolute = false;
    const std::vector<std::string> parts = splitFileName(name.narrow(), absolute);
    std::string prefix = parts.front();
    for (size_t i = 1; i + 1 < parts.size(); ++i) {
        prefix += "/" + parts[i];
        const FileName folder(prefix);
        if (!pathExists(folder)) {
            const int error = makeDirectory(folder);
            if (error != 0 && error != EEXIST) fail(settings::kInvalidName);
        }
    }
}

// Text mode, as the file has always been written: line feeds become CR LF on Windows.
void rewriteExistingFile(const FileName& name, const std::string& text) {
    const FileName replacement(name.narrow() + kReplacementSuffix);
    FILE* stream = openFile(replacement, "w");
    if (stream == nullptr) fail(settings::kCannotOpen);
    const bool written = std::fwrite(text.data(), text.size(), 1, stream) == 1;
    const bool closed = std::fclose(stream) == 0;
    if (!written || !closed) {
        removeFile(replacement);
        fail(settings::kShortWrite);
    }
    if (!replaceFile(name, replacement)) {
        removeFile(replacement);
        fail(settings::kCannotOpen);
    }
}

}  // namespace

std::string runtimeConfigPath() { return commonAppDataDir() + kRuntimeConfigSubPath; }

void saveConfigText(const IConfig& config, const FileName& name) {
    PlainTextEntrySerializer serializer;
    serializeConfig(config, serializer, true);
    std::string text = serializer.text();
    if (!name.isCanonical()) {
        TDS_THROW(std::logic_error("canonicalized file name expected"));
    }
    createFolders(name);
    if (text.empty()) text = " ";
    std::unique_ptr<FILE, int (*)(FILE*)> existing(openFile(name, "r"), &std::fclose);
    if (existing) {
        existing.reset();
        rewriteExistingFile(name, text);
        return;
    }
    const int code = writeNewProtectedFile(name, text);
    if (code != settings::kSuccess) fail(code);
}

}  // namespace settings_impl
