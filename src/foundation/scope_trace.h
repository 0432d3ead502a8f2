// Writes "Entering <name>" when built and "Exiting <name> (entered at file:line)"
// when destroyed, also when the scope is left by an exception. Whether it writes
// is fixed when it is built.
#pragma once

#include <string>

#include "foundation/logger.h"

class ScopeTrace {
  public:
    ScopeTrace(const Logger* logger, const char* file, int line, const char* function,
               const std::string& name);
    ~ScopeTrace();
    ScopeTrace(const ScopeTrace&) = delete;
    ScopeTrace& operator=(const ScopeTrace&) = delete;

  private:
    const Logger* logger_;
    bool enabled_;
    std::string file_;
    int line_;
    std::string function_;
    std::string name_;
};

#define TDS_SCOPE_TRACE(name) \
    ScopeTrace tdsScopeTrace_(&Logger::instance(), __FILE__, __LINE__, TDS_FUNCTION_NAME, (name))
