/*
 * Turns a log call into one formatted record and tries to append it to the log file. The write
 * overloads that take a SourceLocation lead to the one with file, line and function, which stamps
 * the record, takes the writer lock, tries the append and releases the lock. Two atomic flags
 * carry what one write learned to later ones: impatient_ ends the waiting, refused_ ends the
 * output. Nothing here tests the level, so callers ask isEnabled first.
 */
#include "foundation/logger.h"

#include <exception>

#include "foundation/file_path.h"
#include "foundation/log_platform.h"
#include "foundation/tstrings.h"

namespace {

const int kOpenAttempts = 10;
const char kLogFileName[] = "tusched.log";

}  // namespace

const char* logLevelText(LogLevel level) {
    switch (level) {
        case LogLevel::TRACE:
            return "TRACE";
        case LogLevel::INFO:
            return "INFO";
        case LogLevel::WARNING:
            return "WARNING";
        case LogLevel::ERROR:
            return "ERROR";
    }
    return "UNKNOWN";
}

std::string formatLogRecord(const LogTime& t, const LogRecordOrigin& origin, LogLevel level,
                            const std::string& message) {
    return tstrings::format(
        "[%04u/%02u/%02u %02u:%02u:%02u.%03u, %s (PID: %u, TID: %u), %s:%u (%s)]\n\t%s: %s\n",
        t.year, t.month, t.day, t.hour, t.minute, t.second, t.milliseconds,
        origin.processName.c_str(), origin.processId, origin.threadId, fileNamePart(origin.file),
        origin.line, origin.function != nullptr ? origin.function : "", logLevelText(level),
        message.c_str());
}

Logger& Logger::instance() {
    // A function-local static is built on first use, so another static initialiser may log before
    // this file's own has run.
    static Logger logger([] {
        try {
            return joinPath(logplatform::tempDir(), kLogFileName);
        } catch (...) {
            return std::string();  // no temporary folder: nowhere to log
        }
    }());
    return logger;
}

Logger::Logger(std::string path, LogLevel threshold)
    : threshold_(threshold), path_(std::move(path)) {
    // An empty path leaves writerLock_ null; the early return in write is what keeps that pointer
    // from being used.
    if (!path_.empty()) {
        writerLock_.reset(new logplatform::WriterLock(path_));
    }
}

// Defined here because the header only declares WriterLock, and unique_ptr needs the complete type
// to delete it.
Logger::~Logger() = default;

void Logger::write(LogLevel level, const std::string& message, const char* file, int line,
                   const char* function) const noexcept {
    if (path_.empty() || refused_.load()) {
        return;
    }
    try {
        const LogRecordOrigin origin{
            processName(), logplatform::processId(),    logplatform::threadId(),
            file,          static_cast<unsigned>(line), function};
        // The time is taken before the wait for the lock, so records of different writers can
        // stand in the file slightly out of time order.
        const std::string record =
            formatLogRecord(logplatform::localTime(), origin, level, message);
        const bool patient = !impatient_.load();
        const logplatform::WriterLock::Result lock = writerLock_->acquire(patient);
        const int attempts = patient ? kOpenAttempts : 1;
        bool written = false;
        // One lock covers all attempts. Ten failed attempts sleep nine times, since nothing
        // follows the last; an impatient write tries once and never sleeps.
        for (int attempt = 1; attempt <= attempts && !written && !refused_.load(); ++attempt) {
            const logplatform::Append result = logplatform::appendRecord(path_, record);
            written = result == logplatform::Append::written;
            if (result == logplatform::Append::refused) {
                refused_.store(true);
            } else if (!written && attempt < attempts) {
                logplatform::sleepOneMillisecond();
            }
        }
        if (lock == logplatform::WriterLock::Result::acquired) {
            writerLock_->release();
        }
        // An unavailable lock does not count, as it cost no wait; only a busy lock or an unwritten
        // record does.
        if (patient && !refused_.load() &&
            (lock == logplatform::WriterLock::Result::busy || !written)) {
            // Something keeps the lock or the file: whoever it is, it may keep it
            // for good, and the installer must not wait on every record for it.
            impatient_.store(true);
        }
    } catch (...) {
        // Logging never reports its own failure.
    }
}

void Logger::write(LogLevel level, const std::string& message,
                   const SourceLocation& where) const noexcept {
    write(level, message, where.file, where.line, where.function);
}

void Logger::write(LogLevel level, const char* message,
                   const SourceLocation& where) const noexcept {
    try {
        // Building the string can throw, so it happens inside the try: an exception leaving a
        // noexcept function would end the program.
        write(level, std::string(message != nullptr ? message : ""), where);
    } catch (...) {
    }
}

const std::string& processName() {
    static const std::string name = [] {
        try {
            const std::string path = logplatform::processModulePath();
            return std::string(fileNamePart(path.c_str()));
        } catch (const std::exception&) {
            return std::string("Unknown");
        }
    }();
    return name;
}

namespace {

// The log file name, the logger and the process name exist before main runs.
struct BuiltDuringStaticInitialisation {
    BuiltDuringStaticInitialisation() {
        Logger::instance();
        processName();
    }
} builtDuringStaticInitialisation;

}  // namespace
