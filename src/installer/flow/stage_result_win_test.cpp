/*
 * Runs withinTheRunsBoundary with small lambdas in place of real stages and checks the StageResult
 * that comes back. The first part covers results that pass through unchanged; the second lets a
 * std::runtime_error and a plain int escape, one for each catch clause, and also looks for the
 * logged record.
 */
#include "installer/flow/stage_result.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/log_tail.h"

// The run's boundary answers how its stages ended, and ends the run after the
// final clean-up, logged, when something escapes them.
TEST(RunBoundary, StagesEndAsTheySayOrAfterTheCleanUpWhenSomethingEscapes) {
    EXPECT_TRUE(withinTheRunsBoundary([] { return StageResult::goOn(); }).goesOn());
    const StageResult early = withinTheRunsBoundary([] { return StageResult::exitWith(-1); });
    EXPECT_FALSE(early.goesOn());
    EXPECT_FALSE(early.needsCleanup());
    EXPECT_EQ(-1, early.code());

    const struct {
        void (*thrower)();
        const char* record;
    } escapes[] = {
        {[] { throw std::runtime_error("a value no one expected"); },
         "ERROR: Exception with message 'a value no one expected' caught"},
        {[] { throw 7; }, "ERROR: Unknown exception caught"},
    };
    for (const auto& escape : escapes) {
        testsupport::LogTail log;
        // The goOn() after the thrower is reached only when nothing was thrown; goesOn() would
        // then be true and the first check below would fail.
        const StageResult ended = withinTheRunsBoundary([&]() -> StageResult {
            escape.thrower();
            return StageResult::goOn();
        });
        EXPECT_FALSE(ended.goesOn());
        EXPECT_TRUE(ended.needsCleanup());
        EXPECT_EQ(kExitUnexpectedFailure, ended.code());
        EXPECT_TRUE(log.has(escape.record)) << log.text();
    }
}
