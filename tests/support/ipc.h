// Helpers shared by the ipc tests: runnables from lambdas, events, bounded
// polling (so that a broken primitive fails a test instead of hanging it) and
// a look into the process log.
#pragma once

#include <functional>
#include <string>

#include "foundation/logger.h"
#include "foundation/win.h"
#include "ipc/runnable.h"
#include "platform/scoped_handle_win.h"
#include "support/eventually_win.h"
#include "support/read_file.h"

namespace ipc_test {

using testsupport::eventually;
using testsupport::kBoundMs;

class FunctionRunnable : public ipc::Runnable {
  public:
    explicit FunctionRunnable(std::function<void()> body) : body(std::move(body)) {}
    void run() override { body(); }

  private:
    std::function<void()> body;
};

// A manual-reset event.
class Event {
  public:
    Event() : handle(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    void set() { SetEvent(handle.get()); }
    // True when the event was set within `ms`.
    bool waitFor(DWORD ms = kBoundMs) {
        return WaitForSingleObject(handle.get(), ms) == WAIT_OBJECT_0;
    }
    HANDLE get() const { return handle.get(); }

  private:
    UniqueHandle handle;
};

inline std::string processLog() { return testsupport::readFile(Logger::instance().path()); }

inline int countOf(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t pos = text.find(needle); pos != std::string::npos;
         pos = text.find(needle, pos + 1)) {
        ++n;
    }
    return n;
}

// How many records of the process log contain `needle`.
inline int logCount(const std::string& needle) { return countOf(processLog(), needle); }

}  // namespace ipc_test
