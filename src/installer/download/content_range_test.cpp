/*
 * Runs ContentRange::parse over Content-Range texts: those naming one range must fill first, last
 * and total, and the rest must be refused.
 */
#include "installer/download/content_range.h"

#include <gtest/gtest.h>

TEST(ContentRange, ReadsOneSatisfiedRange) {
    // An unknown total, written *, is expected as -1. The last case starts at 2^32, so numbers cut
    // to 32 bits would fail it.
    const struct {
        const char* text;
        long long first, last, total;
    } cases[] = {
        {"bytes 500-999/1000", 500, 999, 1000},
        {"bytes 0-0/1", 0, 0, 1},
        {"bytes 100-199/*", 100, 199, -1},
        {" bytes  7-9/10 ", 7, 9, 10},
        {"bytes 4294967296-4294967299/4294967300", 4294967296LL, 4294967299LL, 4294967300LL},
    };
    for (const auto& c : cases) {
        ContentRange range;
        ASSERT_TRUE(range.parse(c.text)) << c.text;
        EXPECT_EQ(c.first, range.first) << c.text;
        EXPECT_EQ(c.last, range.last) << c.text;
        EXPECT_EQ(c.total, range.total) << c.text;
    }
}

TEST(ContentRange, RefusesWhatDoesNotDescribeOneRange) {
    for (const char* text :
         {"", "bytes", "bytes */1000", "bytes 5-4/10", "bytes 5-10/10", "bytes -5-9/10",
          "bytes 1-2", "bytes 1-2/", "bytes 1-2/10 extra", "items 1-2/10", "bytes=1-2/10",
          "bytes 1-2,4-5/10", "bytes 99999999999999999999-1/2"}) {
        ContentRange range;
        // A marker value: a refused text must leave first as it was.
        range.first = 42;
        EXPECT_FALSE(range.parse(text)) << text;
        EXPECT_EQ(42, range.first) << text;
    }
}
