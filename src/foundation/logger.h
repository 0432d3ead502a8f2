// The process-wide diagnostic log "tusched.log" in the temporary folder. Always
// on at TRACE. Each record is opened, appended with one write and closed; the
// file's deny-write share mode keeps records of concurrent writers apart, and a
// lock between this program's processes keeps them from crowding each other out.
// The first wait for the lock or the file that runs out is the last: from then
// on a record takes the lock only if it is free and the file only if it opens
// at the first attempt, and is lost otherwise.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "foundation/log_text.h"
#include "foundation/source_location.h"

// wingdi.h's ERROR macro would swallow the level of that name; see foundation/win.h.
#ifdef ERROR
#undef ERROR
#endif

enum class LogLevel : int { TRACE = 0, INFO = 1, WARNING = 2, ERROR = 3 };

// "TRACE", "INFO", "WARNING", "ERROR", or "UNKNOWN" for any other value.
const char* logLevelText(LogLevel level);

struct LogTime {
    unsigned year, month, day, hour, minute, second, milliseconds;
};

struct LogRecordOrigin {
    std::string processName;
    unsigned processId;
    unsigned threadId;
    const char* file;  // source path; only its last component is printed
    unsigned line;
    const char* function;
};

// "[2026/12/15 02:47:01.123, tinstall.exe (PID: 1, TID: 2), main.cpp:10 (WinMain)]\n\tINFO: text\n"
std::string formatLogRecord(const LogTime& time, const LogRecordOrigin& origin, LogLevel level,
                            const std::string& message);

namespace logplatform {
class WriterLock;
}

class Logger {
  public:
    // The process's logger, built during static initialisation.
    static Logger& instance();

    // A logger of its own writing to `path` (tests). An empty path drops every record.
    explicit Logger(std::string path, LogLevel threshold = LogLevel::TRACE);
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Call sites test this before they build a record.
    bool isEnabled(LogLevel level) const {
        return static_cast<int>(threshold_) <= static_cast<int>(level);
    }
    LogLevel threshold() const { return threshold_; }
    const std::string& path() const { return path_; }

    // The single sink. Never throws; a record that cannot be written is lost.
    // Waits (for the lock, then the file) only until one wait has run out.
    // A file that leads elsewhere through a link gets nothing from then on.
    void write(LogLevel level, const std::string& message, const char* file, int line,
               const char* function) const noexcept;
    void write(LogLevel level, const std::string& message,
               const SourceLocation& where) const noexcept;
    void write(LogLevel level, const char* message, const SourceLocation& where) const noexcept;

  private:
    LogLevel threshold_;
    std::string path_;
    std::unique_ptr<logplatform::WriterLock> writerLock_;
    // Set after the first wait that ran out; never cleared.
    mutable std::atomic<bool> impatient_{false};
    // Set when the file turned out to lead elsewhere (a link or junction):
    // the rest of the run writes nothing rather than write there.
    mutable std::atomic<bool> refused_{false};
};

// The file name of the running program ("Unknown" when it cannot be found).
const std::string& processName();

// Writes one record at `level` built from `<<` insertions (LogText), after the level test.
#define TDS_LOG(level, stream_expr)                                 \
    do {                                                            \
        const Logger& tdsLogger_ = Logger::instance();              \
        if (tdsLogger_.isEnabled(level)) {                          \
            LogText tdsMessage_;                                    \
            tdsMessage_ << stream_expr;                             \
            tdsLogger_.write((level), tdsMessage_.str(), TDS_HERE); \
        }                                                           \
    } while (false)

#define LOG_TRACE(stream_expr) TDS_LOG(LogLevel::TRACE, stream_expr)
#define LOG_INFO(stream_expr) TDS_LOG(LogLevel::INFO, stream_expr)
#define LOG_WARNING(stream_expr) TDS_LOG(LogLevel::WARNING, stream_expr)
#define LOG_ERROR(stream_expr) TDS_LOG(LogLevel::ERROR, stream_expr)
