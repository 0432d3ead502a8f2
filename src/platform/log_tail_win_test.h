// Test helper: the records that the process log received since the helper was
// made, read back from the log file itself.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "foundation/logger.h"

class LogTail {
  public:
    LogTail() : start_(read().size()) {}

    std::string text() const {
        const std::string all = read();
        return all.size() > start_ ? all.substr(start_) : std::string();
    }

    // How many records of `level` ("ERROR", "INFO", ...) were written.
    int count(const std::string& level) const {
        const std::string all = text();
        const std::string mark = "\t" + level + ": ";
        int n = 0;
        for (size_t at = all.find(mark); at != std::string::npos; at = all.find(mark, at + 1)) {
            ++n;
        }
        return n;
    }

  private:
    static std::string read() {
        std::ifstream in(Logger::instance().path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    size_t start_;
};
