// The records that the process log received since the object was made, read
// back from the log file itself.
#pragma once

#include <string>

#include "foundation/logger.h"
#include "support/read_file.h"

namespace testsupport {

class LogTail {
  public:
    LogTail() : start_(readFile(Logger::instance().path()).size()) {}

    std::string text() const {
        const std::string all = readFile(Logger::instance().path());
        return all.size() > start_ ? all.substr(start_) : std::string();
    }

    bool has(const std::string& what) const { return text().find(what) != std::string::npos; }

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
    size_t start_;
};

}  // namespace testsupport
