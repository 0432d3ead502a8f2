/*
 * Checks the record layout, the level texts, writing to a file, scope traces, exception records
 * and the macros' level test. The LogFile tests give a logger of their own a file named after the
 * running test. The LogException and LogMacros tests go through Logger::instance and so append to
 * the process's real log, which can already hold earlier records.
 */
#include "foundation/logger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <stdexcept>

#include "foundation/log_exception.h"
#include "foundation/scope_trace.h"
#include "foundation/tds_error.h"
#include "support/read_file.h"

using testsupport::readFile;

namespace {

// Windows stores the log in text mode; compare records with plain line feeds.
std::string withoutCarriageReturns(std::string text) {
    // std::remove only moves the kept characters forward; erase then cuts off the leftover tail.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

class LogFile : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = ::testing::TempDir() + "logger_test_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
        // The logger appends, so a file left by an interrupted run would add its records to this
        // one's.
        std::remove(path_.c_str());
    }
    void TearDown() override { std::remove(path_.c_str()); }
    std::string contents() const { return withoutCarriageReturns(readFile(path_)); }

    std::string path_;
};

// Matches the varying front of a record up to the source file name; the process name must contain
// no space.
const char kHeader[] =
    R"(\[\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{3}, [^ ]+ \(PID: \d+, TID: \d+\), )";

}  // namespace

TEST(LogRecord, ExactLayout) {
    // Small values show the zero padding: month 3 prints as 03 and 8 ms as 008. The path mixes
    // both separators, yet only Executor.cpp may remain.
    const LogTime t{2026, 3, 4, 5, 6, 7, 8};
    const LogRecordOrigin origin{"tinstall.exe",     412, 77, "C:\\src\\x/Executor.cpp", 31,
                                 "Executor::execute"};
    EXPECT_EQ(
        "[2026/03/04 05:06:07.008, tinstall.exe (PID: 412, TID: 77), Executor.cpp:31 "
        "(Executor::execute)]\n\tWARNING: two\nlines\n",
        formatLogRecord(t, origin, LogLevel::WARNING, "two\nlines"));
}

TEST(LogRecord, LevelTexts) {
    EXPECT_STREQ("TRACE", logLevelText(LogLevel::TRACE));
    EXPECT_STREQ("INFO", logLevelText(LogLevel::INFO));
    EXPECT_STREQ("WARNING", logLevelText(LogLevel::WARNING));
    EXPECT_STREQ("ERROR", logLevelText(LogLevel::ERROR));
    // The enumeration has int as its underlying type, so 7 and -1 are valid values that match no
    // case.
    EXPECT_STREQ("UNKNOWN", logLevelText(static_cast<LogLevel>(7)));
    EXPECT_STREQ("UNKNOWN", logLevelText(static_cast<LogLevel>(-1)));
}

TEST_F(LogFile, RecordsAccumulateWithTheirLayout) {
    const Logger logger(path_);
    logger.write(LogLevel::INFO, "first", "/a/b/first.cpp", 10, "ns::first");
    logger.write(LogLevel::ERROR, std::string("second\nline"),
                 SourceLocation{"C:\\x\\second.cpp", "f", 20});
    const std::regex layout(std::string("^") + kHeader +
                            R"(first\.cpp:10 \(ns::first\)\]\n\tINFO: first\n)" + kHeader +
                            R"(second\.cpp:20 \(f\)\]\n\tERROR: second\nline\n$)");
    // regex_match must cover the whole text, so the file holds exactly these two records in this
    // order.
    EXPECT_TRUE(std::regex_match(contents(), layout)) << contents();
}

TEST_F(LogFile, EmptyPathDropsEverything) {
    const Logger logger("");
    // This logger has no writer lock, so the write has to return before it reaches one.
    logger.write(LogLevel::ERROR, "lost", "f.cpp", 1, "f");
    EXPECT_EQ("", logger.path());
}

TEST_F(LogFile, ThresholdAboveTraceSilencesScopeTraceOnBothSides) {
    // Entering and exiting records are both TRACE, below this logger's INFO threshold, so neither
    // may reach the file.
    const Logger quiet(path_, LogLevel::INFO);
    EXPECT_FALSE(quiet.isEnabled(LogLevel::TRACE));
    EXPECT_TRUE(quiet.isEnabled(LogLevel::ERROR));
    { ScopeTrace trace(&quiet, "/src/a.cpp", 5, "a::f", "a::f"); }
    EXPECT_EQ("", contents());
}

TEST_F(LogFile, ScopeTraceWritesEnteringAndExitingEvenOnException) {
    const Logger logger(path_);
    try {
        ScopeTrace trace(&logger, "/src/dir/traced.cpp", 42, "ns::traced", "ns::traced");
        // Unwinding destroys the trace before the handler runs, so its exit record is in the file
        // when the contents are read.
        throw std::runtime_error("leave");
    } catch (const std::runtime_error&) {
    }
    const std::string text = contents();
    EXPECT_NE(std::string::npos,
              text.find("traced.cpp:42 (ns::traced)]\n\tTRACE: Entering ns::traced\n"))
        << text;
    EXPECT_NE(
        std::string::npos,
        text.find(
            "traced.cpp:0 (ns::traced)]\n\tTRACE: Exiting ns::traced (entered at traced.cpp:42)\n"))
        << text;
}

TEST(LogException, BoundaryRecordsGoToTheProcessLog) {
    const std::string path = Logger::instance().path();
    ASSERT_FALSE(path.empty());
    ASSERT_NE(std::string::npos, path.find("tusched.log"));
    // This is an offset into the raw bytes, so the new part is cut out first and carriage returns
    // are removed afterwards.
    const size_t before = readFile(path).size();
    try {
        TDS_THROW(std::logic_error("broken"));
    } catch (const std::exception& e) {
        logException(e, SourceLocation{"/src/boundary.cpp", "thread::body", 9});
    }
    logUnknownException(SourceLocation{"/src/boundary.cpp", "thread::body", 10});
    const std::string added = withoutCarriageReturns(readFile(path).substr(before));
    EXPECT_NE(std::string::npos,
              added.find("boundary.cpp:9 (thread::body)]\n\tERROR: Exception with message '"));
    // The start and end of the message are searched separately, which leaves open what TDS_THROW
    // puts between them.
    EXPECT_NE(std::string::npos, added.find("(): broken' caught\n"));
    EXPECT_NE(std::string::npos,
              added.find("boundary.cpp:10 (thread::body)]\n\tERROR: Unknown exception caught\n"));
}

TEST(LogMacros, RecordIsBuiltOnlyAfterTheLevelTest) {
    int built = 0;
    const auto sideEffect = [&built] { return ++built; };
    // The macro names its stream expression once, inside the level test, so an enabled level
    // raises the counter to exactly 1.
    LOG_TRACE("counted " << sideEffect());
    EXPECT_EQ(1, built);  // the process log runs at TRACE
}
