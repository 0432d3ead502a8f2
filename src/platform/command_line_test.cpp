/*
 * Checks quoteArgument against fixed pairs of input and expected text, including the empty
 * argument.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace {

TEST(QuoteArgument, OneArgumentWhateverItHolds) {
    // Two backslashes before a quote become five (2 * 2 + 1); the one in a\b stays single.
    const struct {
        const char* argument;
        const char* quoted;
    } cases[] = {
        {"https://www.teko.example/verify", "\"https://www.teko.example/verify\""},
        {"", "\"\""},
        {"a b", "\"a b\""},
        {"x\" EVIL=\"1", "\"x\\\" EVIL=\\\"1\""},
        {"C:\\dir\\", "\"C:\\dir\\\\\""},
        {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
        {"a\\b", "\"a\\b\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.quoted, quoteArgument(c.argument)) << c.argument;
    }
}

}  // namespace
