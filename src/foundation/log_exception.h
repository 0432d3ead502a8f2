// The catch-boundary convention: a function that must not let an exception
// escape (a thread body, a destructor, a Windows callback, a stage with a
// fallback) runs its work through guarded, which logs what the work threw and
// answers the failure value instead:
//
//   return guarded(TDS_CATCH_SITE, false, [&] { ...; return true; });
//   guarded(TDS_CATCH_SITE, [&] { ... });
//
// Exceptions are thrown inside a room and converted once, at such a boundary.
// Where a boundary must do more than log (keep a result, answer a text), it
// catches with logException / logUnknownException itself.
#pragma once

#include <exception>

#include "foundation/source_location.h"

// ERROR record "Exception with message '<what>' caught".
void logException(const std::exception& e, const SourceLocation& where) noexcept;
// ERROR record "Unknown exception caught".
void logUnknownException(const SourceLocation& where) noexcept;

// Where a guarded call stands: its location, all constants.
#define TDS_CATCH_SITE TDS_HERE

// Runs `work`; when it throws, logs the exception at `site` and answers `failure`.
template <class Result, class Work>
Result guarded(const SourceLocation& site, Result failure, Work&& work) noexcept {
    try {
        return work();
    } catch (const std::exception& e) {
        logException(e, site);
    } catch (...) {
        logUnknownException(site);
    }
    return failure;
}

// The same for work that answers nothing.
template <class Work>
void guarded(const SourceLocation& site, Work&& work) noexcept {
    try {
        work();
    } catch (const std::exception& e) {
        logException(e, site);
    } catch (...) {
        logUnknownException(site);
    }
}
