// The portable build (native tests and fuzzing) opens names as they are: a
// canonical name such as "C:/dir/file" is then relative to the current directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/tds_error.h"
#include "settings/file_system.h"
#include "settings/settings_exception.h"

namespace settings_impl {

FILE* openFile(const FileName& name, const char* mode) {
    return std::fopen(name.narrow().c_str(), mode);
}

bool pathExists(const FileName& name) {
    struct stat info;
    return ::stat(name.narrow().c_str(), &info) == 0;
}

void removeFile(const FileName& name) { std::remove(name.narrow().c_str()); }

namespace {

// Beside the file it replaces, so that the final move stays on one volume.
const char kReplacementSuffix[] = ".new";

int createFolders(const FileName& name) {
    bool absolute = false;
    const std::vector<std::string> parts = splitFileName(name.narrow(), absolute);
    std::string prefix = parts.front();
    for (size_t i = 1; i + 1 < parts.size(); ++i) {
        prefix += "/" + parts[i];
        const FileName folder(prefix);
        if (!pathExists(folder) && ::mkdir(folder.narrow().c_str(), 0755) != 0 && errno != EEXIST) {
            return settings::kInvalidName;
        }
    }
    return settings::kSuccess;
}

int writeNewFile(const FileName& name, const std::string& text) {
    const int fd = ::open(name.narrow().c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
        return settings::kCannotOpen;
    }
    const ssize_t written = ::write(fd, text.data(), text.size());
    const bool closed = ::close(fd) == 0;
    if (written != static_cast<ssize_t>(text.size()) || !closed) {
        removeFile(name);
        return settings::kShortWrite;
    }
    return settings::kSuccess;
}

}  // namespace

// Text mode and binary mode are the same here.
int saveTextFile(const FileName& name, const std::string& text, bool /*textMode*/) {
    int code = createFolders(name);
    if (code != settings::kSuccess) return code;
    if (!pathExists(name)) return writeNewFile(name, text);
    const FileName replacement(name.narrow() + kReplacementSuffix);
    removeFile(replacement);
    code = writeNewFile(replacement, text);
    if (code != settings::kSuccess) return code;
    if (std::rename(replacement.narrow().c_str(), name.narrow().c_str()) != 0) {
        removeFile(replacement);
        return settings::kCannotOpen;
    }
    return settings::kSuccess;
}

std::string currentDirectory() {
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) == nullptr) {
        TDS_THROW(settings::Exception(settings::kUnexpected));
    }
    return buffer;
}

std::string commonAppDataDir() { return "/var/lib"; }

}  // namespace settings_impl
