/*
 * Checks the portable sentence joining against a table of pairs, then the text and the type of
 * exceptions thrown through TDS_THROW.
 */
#include "foundation/error_text.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "foundation/tds_error.h"

TEST(JoinSentences, SeparatorsFollowTheFirstSentence) {
    const struct {
        const char* first;
        const char* second;
        const char* joined;
    } cases[] = {
        {"Failed", "", "Failed"},
        {"Failed", " \t ", "Failed"},
        {"Failed", "code 5", "Failed. code 5"},
        {"Failed;", "code 5", "Failed; code 5"},
        {"Failed!  ", "  code 5  ", "Failed! code 5"},
        {"", "code 5", "code 5"},
        {"  ", " code 5", "code 5"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.joined, joinSentences(c.first, c.second)) << c.first << "|" << c.second;
    }
}

namespace {
// Throws from a named function, so that the location in the message has a known, qualified name to
// compare with.
void throwsFromHere() { TDS_THROW(std::invalid_argument("Destination buffer can't be NULL")); }
}  // namespace

TEST(TdsError, FullMessageNamesFileLineAndFunctionAndIsCaughtAsItsBase) {
    try {
        throwsFromHere();
        FAIL() << "nothing thrown";
    } catch (const std::invalid_argument& e) {
        const std::string what = e.what();
        // Position 0 means that the message starts with the bare file name, without any directory
        // the compiler was given.
        EXPECT_EQ(0u, what.find("error_text_test.cpp("));
        EXPECT_NE(
            std::string::npos,
            what.find(
                ") at `anonymous-namespace'::throwsFromHere(): Destination buffer can't be NULL"))
            << what;
        // The handler names the base type, yet the object caught is still the TdsError wrapper
        // around it.
        EXPECT_NE(nullptr, dynamic_cast<const TdsError<std::invalid_argument>*>(&e));
    }
}

TEST(TdsError, LocationMessageLayout) {
    // The directories are dropped from the path, and 27 goes in parentheses after the file name.
    const SourceLocation where{"C:\\src\\common\\tstrings.cpp", "tstrings::format", 27};
    EXPECT_EQ("tstrings.cpp(27) at tstrings::format(): Destination buffer can't be NULL",
              errorLocationMessage(where, "Destination buffer can't be NULL"));
}
