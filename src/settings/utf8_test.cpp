/*
 * Sets the lenient form check against the strict conversions: the first test compares the offset
 * where the check stops, the others cover a round trip and refused input, including that a refusal
 * keeps the output's old content.
 */
#include "settings/utf8.h"

#include <gtest/gtest.h>

using settings_impl::isValidUtf8;
using settings_impl::utf16ToUtf8;
using settings_impl::utf8ToUtf16;

TEST(IsValidUtf8, StopsAtTheLeadOfTheFirstBrokenSequence) {
    const struct {
        std::string text;
        size_t stop;  // text.size() when valid
    } cases[] = {
        {"plain ASCII", 11},
        {"\xE2\x82\xAC", 3},  // euro sign
        {"ab\xC3"
         "A",
         2},                // continuation missing
        {"ab\xE2\x82", 2},  // text ends inside the sequence
        {"\x80", 0},        // lone continuation byte
        {"a\xFE", 1},
        {"a\xFF", 1},
        {"\xF8\x88\x80\x80\x80", 5},      // five-byte form is accepted
        {"\xFC\x84\x80\x80\x80\x80", 6},  // six-byte form too
        {"\xC0\x80", 2},                  // overlong forms are not checked
        {std::string("a\0b", 3), 3},
    };
    for (const auto& c : cases) {
        const char* begin = c.text.data();
        EXPECT_EQ(c.stop, static_cast<size_t>(isValidUtf8(begin, begin + c.text.size()) - begin))
            << testing::PrintToString(c.text);
    }
}

TEST(Utf8Conversion, RoundTripsEveryPlane) {
    // One character each of one to four bytes, so both converters take each length branch; the
    // closing z shows that they resume correctly after a surrogate pair.
    const std::string text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // A é € 😀 z
    std::u16string wide;
    ASSERT_TRUE(utf8ToUtf16(text, wide));
    EXPECT_EQ(u"A\u00E9\u20AC\U0001F600z", wide);
    std::string back;
    ASSERT_TRUE(utf16ToUtf8(wide, back));
    EXPECT_EQ(text, back);
}

TEST(Utf8Conversion, RefusesWhatIsNoScalarValue) {
    std::u16string wide = u"kept";
    // All but the last have a form isValidUtf8 accepts; they fail as overlong, as surrogate D800,
    // as 0x110000 and as a five-byte form. The last lacks its continuation byte.
    for (const char* bad : {"\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80",
                            "\xC3"
                            "A"}) {
        EXPECT_FALSE(utf8ToUtf16(bad, wide)) << testing::PrintToString(bad);
    }
    EXPECT_EQ(u"kept", wide);
    std::string narrow = "kept";
    // A high surrogate at the end of the text, then a low one with no high before it.
    EXPECT_FALSE(utf16ToUtf8(std::u16string(1, char16_t(0xD800)), narrow));
    EXPECT_FALSE(utf16ToUtf8(std::u16string(1, char16_t(0xDC00)) + u"a", narrow));
    EXPECT_EQ("kept", narrow);
}
