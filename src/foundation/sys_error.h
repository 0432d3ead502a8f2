// SysError: a failed Windows call, with the caller's description, the error code
// and the system's text for it. Thrown wrapped: TDS_THROW(SysError(...)).
#pragma once

#include <stdexcept>
#include <string>

class SysError : public std::runtime_error {
  public:
    // apiFunction: the address of the Windows function that failed (may be null);
    // message: for example "LoadLibraryW(x.dll) failed"; code: GetLastError().
    SysError(const void* apiFunction, const std::string& message, unsigned long code,
             const char* head = "System error");
};
