// Helpers of the process and browser tests: where the fixture programs are,
// the environment that steers them, their records, and the log written meanwhile.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "foundation/logger.h"
#include "foundation/win.h"
#include "platform/file_path.h"
#include "platform/sys_info.h"

namespace testsupport {

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The fixture programs are built beside the test programs.
inline std::string fixture(const std::string& name) {
    const std::string self = SysInfo::getProcessModulePath();
    return joinPath(self.substr(0, self.find_last_of('\\')), name);
}

// Sets an environment variable for the object's lifetime (children inherit it).
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        SetEnvironmentVariableA(name, value.c_str());
    }
    ~ScopedEnv() { SetEnvironmentVariableA(name_, nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
};

// A fresh record file for the fixtures, named after the test.
class Record {
  public:
    explicit Record(const std::string& name)
        : path_(joinPath(SysInfo::getTempDir(), name + ".record")),
          env_("TDS_FIXTURE_RECORD", path_) {
        DeleteFileA(path_.c_str());
    }
    ~Record() { DeleteFileA(path_.c_str()); }
    const std::string& path() const { return path_; }
    std::string text() const { return readFile(path_); }
    // Waits (bounded) until the record holds `what`.
    bool waitFor(const std::string& what, DWORD milliseconds = 20000) const {
        for (DWORD waited = 0;; waited += 50) {
            if (text().find(what) != std::string::npos) {
                return true;
            }
            if (waited >= milliseconds) {
                return false;
            }
            Sleep(50);
        }
    }

  private:
    std::string path_;
    ScopedEnv env_;
};

// The process log's records written since the object was made.
class LogTail {
  public:
    LogTail() : start_(readFile(Logger::instance().path()).size()) {}
    std::string text() const {
        const std::string all = readFile(Logger::instance().path());
        return all.size() > start_ ? all.substr(start_) : std::string();
    }
    bool has(const std::string& what) const { return text().find(what) != std::string::npos; }

  private:
    size_t start_;
};

}  // namespace testsupport
