#include "ipc/check.h"

#include <assert.h>
#include <stdlib.h>

namespace ipc {

void checkFailed(const char* expression, const char* file, unsigned line) noexcept {
    // The handler prints (or shows) the report and normally aborts; should the
    // user choose to ignore it, the process still must not run on.
    _assert(expression, file, line);
    abort();
}

}  // namespace ipc
