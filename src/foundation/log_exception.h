// The catch-boundary convention: a function that must not let an exception
// escape logs it here and returns its failure value.
//
//   try { ... } catch (const std::exception& e) { logException(e, TDS_HERE); return 1; }
//   catch (...) { logUnknownException(TDS_HERE); return 1; }
#pragma once

#include <exception>

#include "foundation/source_location.h"

// ERROR record "Exception with message '<what>' caught".
void logException(const std::exception& e, const SourceLocation& where) noexcept;
// ERROR record "Unknown exception caught".
void logUnknownException(const SourceLocation& where) noexcept;
