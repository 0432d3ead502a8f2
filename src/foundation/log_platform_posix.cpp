/*
 * Implements the logger's platform calls for Linux with POSIX functions and /proc. appendRecord
 * opens, locks, writes and closes the file for each record, so no descriptor or lock outlives one
 * call. WriterLock is an empty shell here: acquire answers unavailable, which sends the logger
 * straight on to its append attempts with nothing to release.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <thread>

#include "foundation/log_platform.h"

// The portable core's log on the build machine: the same records, appended
// under an exclusive advisory lock.
namespace logplatform {

LogTime localTime() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The remainder keeps only the part within the second: 1700000000123 ms since the epoch gives
    // 123.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 2 become 2026 and 3.
    return LogTime{static_cast<unsigned>(local.tm_year + 1900),
                   static_cast<unsigned>(local.tm_mon + 1),
                   static_cast<unsigned>(local.tm_mday),
                   static_cast<unsigned>(local.tm_hour),
                   static_cast<unsigned>(local.tm_min),
                   static_cast<unsigned>(local.tm_sec),
                   static_cast<unsigned>(ms.count())};
}

unsigned processId() { return static_cast<unsigned>(getpid()); }

unsigned threadId() { return static_cast<unsigned>(syscall(SYS_gettid)); }

void sleepOneMillisecond() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

Append appendRecord(const std::string& path, const std::string& record) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd == -1) {
        return Append::notOpened;
    }
    // LOCK_NB makes a held lock fail at once; waiting between attempts is left to Logger::write,
    // which retries on notOpened.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return Append::notOpened;
    }
    const ssize_t written = ::write(fd, record.data(), record.size());
    (void)written;
    close(fd);
    return Append::written;
}

std::string tempDir() {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

std::string processModulePath() {
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) {
        throw std::runtime_error("readlink(/proc/self/exe) failed");
    }
    // readlink adds no terminating null, so the length has to come from n.
    return std::string(buffer, static_cast<size_t>(n));
}

// Advisory file locks already keep writers of this platform apart.
WriterLock::WriterLock(const std::string&) : handle_(nullptr) { (void)handle_; }
WriterLock::~WriterLock() = default;
WriterLock::Result WriterLock::acquire(bool) const { return Result::unavailable; }
void WriterLock::release() const {}

}  // namespace logplatform
