/*
 * Joins a folder and a name as text, trimming separators at the seam.
 */
#include "platform/file_path.h"

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::string joinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) {
        return name;
    }
    if (name.empty()) {
        return dir;
    }
    // "C:\t\/" is cut to four characters and, with "/x", gives "C:\t\x".
    size_t dirEnd = dir.size();
    while (dirEnd > 0 && isSeparator(dir[dirEnd - 1])) {
        --dirEnd;
    }
    const size_t nameBegin = isSeparator(name[0]) ? 1 : 0;
    return dir.substr(0, dirEnd) + "\\" + name.substr(nameBegin);
}
