/*
 * Pairs a constructor record with a destructor record around a scope; the logger is held by plain
 * pointer and must outlive the object, while the texts are copied.
 */
#include "foundation/scope_trace.h"

ScopeTrace::ScopeTrace(const Logger* logger, const char* file, int line, const char* function,
                       const std::string& name)
    : logger_(logger),
      enabled_(logger != nullptr && logger->isEnabled(LogLevel::TRACE)),
      file_(file != nullptr ? file : ""),
      line_(line),
      function_(function != nullptr ? function : ""),
      name_(name) {
    if (enabled_) {
        logger_->write(LogLevel::TRACE, "Entering " + name_, file_.c_str(), line_,
                       function_.c_str());
    }
}

ScopeTrace::~ScopeTrace() {
    if (enabled_) {
        // Destructors are noexcept by default, so an exception leaving this one would end the
        // program, even during ordinary scope exit; a failed exit record is dropped.
        try {
            logger_->write(LogLevel::TRACE,
                           "Exiting " + name_ + " (entered at " + fileNamePart(file_.c_str()) +
                               ":" + std::to_string(line_) + ")",
                           file_.c_str(), 0, function_.c_str());
        } catch (...) {
        }
    }
}
