/*
 * Reports a failed PROGRESS_CHECK to the log and to stderr, then aborts; both reports must come
 * first because abort() does not return or run destructors.
 */
#include "progress/check.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/logger.h"

namespace progress {

void checkFailed(const char* expression, const char* file, unsigned line) noexcept {
    Logger::instance().write(LogLevel::ERROR,
                             std::string("Consistency check failed: ") + expression, file,
                             static_cast<int>(line), "progress::checkFailed");
    std::fprintf(stderr, "%s(%u): consistency check failed: %s\n", file, line, expression);
    std::abort();
}

}  // namespace progress
