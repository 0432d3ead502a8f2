// Internal consistency checks: a programming error (a guard used on the wrong
// thread, a lock that is not the holder, a missing object) is reported through
// the C runtime's assertion handler with the expression and the source location,
// and the process ends. Unlike assert() these checks stay on in every build.
#pragma once

namespace ipc {

[[noreturn]] void checkFailed(const char* expression, const char* file, unsigned line) noexcept;

}  // namespace ipc

#define IPC_CHECK(expression) \
    ((expression) ? static_cast<void>(0) : ::ipc::checkFailed(#expression, __FILE__, __LINE__))
