/*
 * Tests the string helpers by comparing whole results, with cases placed where a helper could cut
 * text, loop or misread an edge. The format cases cover length and a null format, the split cases
 * run from a table, and the rest state one input and its result per line. No test depends on
 * another.
 */
#include "foundation/tstrings.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "foundation/tds_error.h"

TEST(TstringsFormat, WholeTextWhateverItsLength) {
    // The lengths lie on both sides of 256 and 512 and reach 70000, so a result cut at a fixed
    // size or short by one character would differ.
    for (size_t length : {0u, 1u, 255u, 256u, 257u, 511u, 512u, 1000u, 70000u}) {
        const std::string text(length, 'x');
        EXPECT_EQ(text, tstrings::format("%s", text.c_str())) << length;
    }
    EXPECT_EQ("a 7 -3 ff 0001", tstrings::format("a %u %d %x %04d", 7u, -3, 255, 1));
}

TEST(TstringsFormat, NullFormatThrowsTheWrappedInvalidArgument) {
    const char* nullFormat = nullptr;
    try {
        tstrings::format(nullFormat, 1);
        FAIL() << "no throw";
    } catch (const TdsError<std::invalid_argument>& e) {
        const std::string what = e.what();
        EXPECT_NE(std::string::npos,
                  what.find("tstrings::format(): Destination buffer can't be NULL"))
            << what;
    }
}

TEST(TstringsSplit, Pieces) {
    const struct {
        const char* source;
        const char* delimiter;
        std::vector<std::string> pieces;
    } cases[] = {
        {"a,,b,", ",", {"a", "", "b", ""}},
        {"", ",", {}},
        {"abc", ",", {"abc"}},
        {"abc", "", {}},
        {"1.8.0_40", ".", {"1", "8", "0_40"}},
        {"a<>b<>", "<>", {"a", "b", ""}},
    };
    for (const auto& c : cases) {
        // split appends: the piece already in the list must survive, so "a,,b," ends as kept, a,
        // empty, b, empty.
        std::vector<std::string> list{"kept"};
        tstrings::split(c.source, c.delimiter, list);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(expected, list) << c.source;
    }
}

TEST(TstringsReplaceAll, ReplacedTextIsNotSearchedAgain) {
    // Three letters become six, since scanning goes on after each inserted "aa"; searching the
    // inserted text again would never end.
    EXPECT_EQ("aaaaaa", tstrings::replaceAll("aaa", "a", "aa"));
    EXPECT_EQ("x-y-z", tstrings::replaceAll("x y z", " ", "-"));
    EXPECT_EQ("abc", tstrings::replaceAll("abc", "", "zz"));
    EXPECT_EQ("", tstrings::replaceAll("aaa", "a", ""));
}

TEST(TstringsSmallHelpers, TrimLowerEqualsToString) {
    EXPECT_EQ("", tstrings::trim(" \t \t", " \t"));
    EXPECT_EQ("a b", tstrings::trim("\t a b \t", " \t"));
    EXPECT_EQ("abc-Ä", tstrings::toLower("ABC-Ä"));  // only A to Z change
    EXPECT_TRUE(tstrings::equals("Tau-M", "tau-m", tstrings::CompareIgnoreCase));
    EXPECT_FALSE(tstrings::equals("Tau-M", "tau-m", tstrings::CompareExact));
    EXPECT_FALSE(tstrings::equals("Tau-M", "tau-m", 7));
    EXPECT_EQ("-42", tstrings::toString(-42));
    EXPECT_EQ("4294967295", tstrings::toString(4294967295u));
    EXPECT_EQ("18446744073709551615", tstrings::toString(~0ull));
}
