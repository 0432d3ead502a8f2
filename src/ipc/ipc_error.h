// The errors of the threading and shared-memory layer. They carry nothing but
// their kind; a throw site wraps them with TDS_THROW so that what() also names
// the place: "wait.cpp(31) at ipc::waitForSingleObject(): ipc error".
#pragma once

#include <exception>

namespace ipc {

class Error : public std::exception {
  public:
    const char* what() const noexcept override { return "ipc error"; }
};

// A Windows call of this layer failed.
class PlatformError : public Error {};

// A bounded wait ran out before the object was signalled.
class TimeoutExpiredError : public Error {};

}  // namespace ipc
