/*
 * Splits and joins paths purely as text, accepting both kinds of slash.
 */
#include "foundation/file_path.h"

bool isSeparator(char c) { return c == '\\' || c == '/'; }

std::string fileName(const std::string& path) {
    const size_t last = path.find_last_of("\\/");
    return last == std::string::npos ? path : path.substr(last + 1);
}

std::string removeTrailingSeparators(const std::string& path) {
    size_t end = path.size();
    while (end > 0 && isSeparator(path[end - 1])) {
        --end;
    }
    return path.substr(0, end);
}

std::string joinPath(const std::string& dir, const std::string& name) {
    // Returning early keeps a relative name relative; a "\" put before it would make it start at
    // the root.
    if (dir.empty()) {
        return name;
    }
    if (name.empty()) {
        return dir;
    }
    // Joined to "C:\a", the name "\b" gives "C:\a\b".
    const size_t nameBegin = isSeparator(name[0]) ? 1 : 0;
    return removeTrailingSeparators(dir) + "\\" + name.substr(nameBegin);
}
