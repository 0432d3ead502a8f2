// TdsError<T> stamps an exception with the place it was thrown from. It derives
// from T, so a handler for T (or std::exception) also receives the wrapped error;
// what() returns "file(line) at function(): " followed by T's own text.
#pragma once

#include <string>

#include "foundation/source_location.h"

// "tstrings.cpp(27) at tstrings::format(): Destination buffer can't be NULL"
std::string errorLocationMessage(const SourceLocation& where, const char* baseText);

template <class T>
class TdsError : public T {
  public:
    TdsError(const T& base, const SourceLocation& where)
        : T(base), message_(errorLocationMessage(where, base.what())) {}

    const char* what() const noexcept override { return message_.c_str(); }

  private:
    std::string message_;
};

template <class T>
TdsError<T> makeTdsError(const T& base, const SourceLocation& where) {
    return TdsError<T>(base, where);
}

// Throws TdsError<T> built from `base` with the location of the throwing function.
#define TDS_THROW(base) throw makeTdsError((base), TDS_HERE)
