/*
 * Hands the finished text to std::runtime_error; the code and address are not stored separately.
 */
#include "foundation/sys_error.h"

#include "foundation/error_text.h"

SysError::SysError(const void* apiFunction, const std::string& message, unsigned long code,
                   const char* head)
    : std::runtime_error(makeMessage(head, apiFunction, message, code)) {}
