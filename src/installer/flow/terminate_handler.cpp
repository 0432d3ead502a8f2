// The handler that std::terminate calls in the installer's programs.
//
// The run-time's own handler prints the type of an uncaught exception to stderr, which a
// Windows GUI program does not have, and for that links in the C++ name demangler (about
// 45 KB of the exe). This definition takes its place: an uncaught exception ends the process
// the same way, through abort.

#include <cstdlib>

namespace __gnu_cxx {

// Ends the process at once; never returns.
[[noreturn]] void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx
