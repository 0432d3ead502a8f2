// Internal consistency checks of the progress code: a programming error is
// reported with the expression and its place, and the process ends. The checks
// stay on in every build.
#pragma once

namespace progress {

[[noreturn]] void checkFailed(const char* expression, const char* file, unsigned line) noexcept;

}  // namespace progress

#define PROGRESS_CHECK(expression) \
    ((expression) ? static_cast<void>(0) : ::progress::checkFailed(#expression, __FILE__, __LINE__))
