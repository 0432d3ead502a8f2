/*
 * Checks the Windows conversions against exact results, both ways for UTF-8 and one way for the
 * ANSI code page.
 */
#include <gtest/gtest.h>

#include "foundation/tstrings.h"
#include "foundation/win.h"

TEST(TstringsConversions, Utf8AndUtf16RoundTrip) {
    // The last character needs two UTF-16 units and four UTF-8 bytes.
    const std::wstring wide = L"Gr\u00fc\u00dfe \u65e5\u672c \U0001F600";
    const std::string utf8 = tstrings::toUtf8(wide);
    EXPECT_EQ(
        "Gr\xc3\xbc\xc3\x9f"
        "e \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80",
        utf8);
    EXPECT_EQ(wide, tstrings::toUtf16(utf8));
    EXPECT_EQ("", tstrings::toUtf8(L""));
    EXPECT_EQ(L"", tstrings::toUtf16(""));
}

TEST(TstringsConversions, InvalidUtf8GivesAnEmptyStringAndNoError) {
    EXPECT_EQ(L"", tstrings::toUtf16("ok \xc3\x28 bad"));
    EXPECT_EQ(L"", tstrings::toUtf16("\xff"));
}

TEST(TstringsConversions, AnsiCodePage) {
    EXPECT_EQ("plain", tstrings::toAnsi(L"plain"));
    EXPECT_EQ("", tstrings::toAnsi(L""));
    EXPECT_EQ("plain", tstrings::utf8ToAnsi("plain"));
    // These bytes hold only for code page 1252; under others the check is skipped.
    if (GetACP() == 1252) {
        EXPECT_EQ(
            "Gr\xfc\xdf"
            "e",
            tstrings::toAnsi(L"Gr\u00fc\u00dfe"));
    }
}
