// The whole content of a file, for tests that look at what a program wrote,
// and a file's content set, for tests that plant one.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace testsupport {

// Empty when the file cannot be opened.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace testsupport
