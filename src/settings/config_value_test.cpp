/*
 * Pins down how text becomes typed values: number bases, range limits, ignored trailing text, bool
 * words and the text a ConfigValue keeps. Accepted inputs are compared with their expected values,
 * and refused ones are run inside a lambda whose error code codeOf reports. The tests share no
 * state and can run in any order.
 */
#include "settings/config_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "settings/settings_exception.h"
#include "support/settings_codes.h"

using namespace settings_impl;
using testsupport::codeOf;

namespace {}  // namespace

// The last two cases are the ends of the int range. "08" gives 0 because the leading "0" selects
// base 8, where 8 is no digit.
TEST(ParseIntText, BasesSignsAndTrailingText) {
    const struct {
        const char* text;
        int value;
    } cases[] = {{"0x1F", 31},
                 {"0X1f", 31},
                 {"-0x10", -16},
                 {"010", 8},
                 {"-010", -8},
                 {"08", 0},
                 {"12abc", 12},
                 {" \t\n\v42", 42},
                 {"0", 0},
                 {"-7", -7},
                 {"2147483647", 2147483647},
                 {"-2147483648", std::numeric_limits<int>::min()}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.value, parseIntText(c.text)) << c.text;
    }
}

// The two long numbers lie one beyond each end of the int range. "0x" has a prefix but no digit
// after it.
TEST(ParseIntText, NoNumberOrOutOfRangeIs302) {
    for (const char* text : {"abc", "", "   ", "2147483648", "-2147483649", "0x", "x1"}) {
        EXPECT_EQ(302, codeOf([&] { parseIntText(text); })) << text;
    }
}

TEST(ParseDoubleText, ReadsAStandardNumber) {
    EXPECT_DOUBLE_EQ(2.5, parseDoubleText(" 2.5xyz"));
    EXPECT_DOUBLE_EQ(-1e3, parseDoubleText("-1E3"));
    EXPECT_EQ(302, codeOf([] { parseDoubleText("abc"); }));
    EXPECT_EQ(302, codeOf([] { parseDoubleText(""); }));
}

// "0x0" shows that numbers follow the base rules of parseIntText; "-1" shows that any non-zero
// integer is true, not just 1.
TEST(ParseBoolText, WordsThenIntegers) {
    const struct {
        const char* text;
        bool value;
    } cases[] = {{"YES", true}, {"True", true}, {"no", false}, {"FALSE", false},
                 {"3", true},   {"0x0", false}, {"0", false},  {"-1", true}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.value, parseBoolText(c.text)) << c.text;
    }
    EXPECT_EQ(302, codeOf([] { parseBoolText("maybe"); }));
    EXPECT_EQ(302, codeOf([] { parseBoolText(" yes"); }));  // words are not trimmed
}

TEST(ConfigValue, KeepsTheTextItWasReadFrom) {
    const ConfigValue i(Int, "0x10");
    EXPECT_EQ(Int, i.type());
    EXPECT_EQ(16, i.intValue());
    EXPECT_EQ("0x10", i.text());
    const ConfigValue b(Bool, "Yes");
    EXPECT_TRUE(b.boolValue());
    EXPECT_EQ("Yes", b.text());
    EXPECT_EQ("5", ConfigValue::ofInt(5).text());
    EXPECT_EQ("false", ConfigValue::ofBool(false).text());
    const std::string own = "Enable";
    EXPECT_EQ("Enable", ConfigValue::ofInt(1, &own).text());
}

TEST(ConfigValue, RefusesBadTextAndUnknownTypes) {
    // 0xC3 opens a two-byte UTF-8 sequence and "A" cannot continue it. The literal is split
    // because "A" would otherwise be read as another digit of the hex escape.
    EXPECT_EQ(302, codeOf([] {
                  ConfigValue(Raw,
                              "\xC3"
                              "A");
              }));
    EXPECT_EQ(302, codeOf([] { ConfigValue(Int, "x"); }));
    EXPECT_EQ(302, codeOf([] { ConfigValue(Double, "x"); }));
    // The nearest numbers outside Raw (100) to Double (104). The text "1" would convert, so the
    // type alone causes the refusal.
    for (int type : {99, 105}) {
        try {
            ConfigValue(type, "1");
            ADD_FAILURE() << type;
        } catch (const settings::Exception&) {
            // This handler stands before the std::runtime_error one, so that a coded error cannot
            // be taken for the expected plain one.
            ADD_FAILURE() << "a coded error for type " << type;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string::npos, std::string(e.what()).find("unexpected"));
        }
    }
}
