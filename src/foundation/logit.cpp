/*
 * Sends a note to the shared Logger when INFO is enabled, stamped with this file's position, not
 * the caller's.
 */
#include "foundation/logit.h"

#include "foundation/logger.h"

void logit(const char* text) {
    const Logger& logger = Logger::instance();
    if (logger.isEnabled(LogLevel::INFO)) {
        logger.write(LogLevel::INFO, text, __FILE__, __LINE__, "logit");
    }
}

void logit(const std::string& text) { logit(text.c_str()); }
