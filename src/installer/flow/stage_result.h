// How a stage of the run ends: the run goes on to the next stage, or it ends
// with an exit code, at once or after the final clean-up. Every stage answers
// with one of these, and only the driver (RunInstaller) ends the process.
#pragma once

#include <exception>

#include "foundation/log_exception.h"
#include "installer/common/exit_codes.h"

class StageResult {
  public:
    // The next stage runs.
    static StageResult goOn() { return StageResult(false, false, 0); }
    // The run ends with `code` at once: nothing of it needs undoing (the
    // installation flag was never set, or the stage let it go itself).
    static StageResult exitWith(int code) { return StageResult(true, false, code); }
    // The run ends with `code` after the final clean-up.
    static StageResult exitAfterCleanup(int code) { return StageResult(true, true, code); }

    bool goesOn() const { return !exit_; }
    bool needsCleanup() const { return cleanup_; }
    // The exit code; 0 while the run goes on.
    int code() const { return code_; }

  private:
    StageResult(bool exit, bool cleanup, int code) : exit_(exit), cleanup_(cleanup), code_(code) {}

    bool exit_;
    bool cleanup_;
    int code_;
};

// The run's one boundary: runs `stages` and answers how they ended; an
// exception that escapes them is logged and ends the run after the final
// clean-up with kExitUnexpectedFailure.
template <class Stages>
StageResult withinTheRunsBoundary(Stages&& stages) noexcept {
    try {
        return stages();
    } catch (const std::exception& e) {
        logException(e, TDS_CATCH_SITE);
    } catch (...) {
        logUnknownException(TDS_CATCH_SITE);
    }
    return StageResult::exitAfterCleanup(kExitUnexpectedFailure);
}
