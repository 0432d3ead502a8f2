/*
 * Writes caught exceptions to the shared Logger at ERROR, with the location the caller passes in.
 */
#include "foundation/log_exception.h"

#include "foundation/logger.h"

void logException(const std::exception& e, const SourceLocation& where) noexcept {
    const Logger& logger = Logger::instance();
    if (logger.isEnabled(LogLevel::ERROR)) {
        // Building the text can throw, and an exception leaving a noexcept function ends the
        // program; the entry is dropped instead.
        try {
            logger.write(LogLevel::ERROR,
                         std::string("Exception with message '") + e.what() + "' caught", where);
        } catch (...) {
        }
    }
}

void logUnknownException(const SourceLocation& where) noexcept {
    const Logger& logger = Logger::instance();
    if (logger.isEnabled(LogLevel::ERROR)) {
        logger.write(LogLevel::ERROR, "Unknown exception caught", where);
    }
}
