// What the logger needs from the operating system; one implementation per platform.
#pragma once

#include <string>

#include "foundation/logger.h"

namespace logplatform {

LogTime localTime();
unsigned processId();
unsigned threadId();
void sleepOneMillisecond();

enum class Append {
    written,
    notOpened,  // busy or missing: a later attempt may work
    refused     // a link or junction leads elsewhere: nothing is written for the run
};

// Opens `path` for appending (created if missing) so that no other writer can
// open it meanwhile, writes `record` with one call and closes it.
Append appendRecord(const std::string& path, const std::string& record);

// The user's temporary folder; throws a std::exception when it cannot be read.
std::string tempDir();
// The running program's full path; throws a std::exception when it cannot be read.
std::string processModulePath();

// Serialises this program's writers of one log file across processes, so that
// concurrent installers never push each other past the open retries. A file
// held by some other program still gets only the retries.
class WriterLock {
  public:
    // The bounded wait; longer than any writer keeps the lock for one record.
    static const unsigned kWaitMs = 5000;

    enum class Result {
        acquired,
        busy,        // another writer kept it past the wait
        unavailable  // no lock (none could be made): nothing to wait for
    };

    explicit WriterLock(const std::string& logPath);
    ~WriterLock();
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

    // Waits a bounded time, or with `wait` false only takes a free lock. The
    // caller writes whatever the result; it releases only what it acquired.
    Result acquire(bool wait) const;
    void release() const;

  private:
    void* handle_;
};

}  // namespace logplatform
