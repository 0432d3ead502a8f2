// The portable build (native tests and fuzzing) opens names as they are: a
// canonical name such as "C:/dir/file" is then relative to the current directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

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

int makeDirectory(const FileName& name) {
    return ::mkdir(name.narrow().c_str(), 0755) == 0 ? 0 : errno;
}

void removeFile(const FileName& name) { std::remove(name.narrow().c_str()); }

bool replaceFile(const FileName& target, const FileName& replacement) {
    return std::rename(replacement.narrow().c_str(), target.narrow().c_str()) == 0;
}

int writeNewProtectedFile(const FileName& name, const std::string& text) {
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

std::string currentDirectory() {
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) == nullptr) {
        TDS_THROW(settings::Exception(settings::kUnexpected));
    }
    return buffer;
}

std::string commonAppDataDir() { return "/var/lib"; }

}  // namespace settings_impl
