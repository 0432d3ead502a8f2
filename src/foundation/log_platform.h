// What the logger needs from the operating system; one implementation per platform.
#pragma once

#include <string>

#include "foundation/logger.h"

namespace logplatform {

LogTime localTime();
unsigned processId();
unsigned threadId();
void sleepOneMillisecond();

// Opens `path` for appending (created if missing) so that no other writer can
// open it meanwhile, writes `record` with one call and closes it. False when
// the file could not be opened.
bool appendRecord(const std::string& path, const std::string& record);

// The user's temporary folder; throws a std::exception when it cannot be read.
std::string tempDir();
// The running program's full path; throws a std::exception when it cannot be read.
std::string processModulePath();

// Serialises this program's writers of one log file across processes, so that
// concurrent installers never push each other past the open retries. A file
// held by some other program still gets only the retries.
class WriterLock {
  public:
    explicit WriterLock(const std::string& logPath);
    ~WriterLock();
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

    bool acquire() const;  // false after a bounded wait; the caller writes anyway
    void release() const;

  private:
    void* handle_;
};

}  // namespace logplatform
