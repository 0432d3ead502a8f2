/*
 * Checks how version text becomes numbers, which text is refused and with what message, and how
 * versions compare, are cut short and are named. The helpers parts, parseError and dottedError
 * turn a version or its exception into plain values that can be compared with the expected ones.
 * The last two return "parsed" when nothing is thrown, so a bad text that is accepted fails the
 * comparison with the expected ending.
 */
#include "foundation/teko_version.h"

#include <gtest/gtest.h>

#include <array>

namespace {

std::array<int, 5> parts(const TekoVersion& v) {
    return {v.major(), v.minor(), v.micro(), v.update(), v.build()};
}

// Only runtime_error is caught: a length_error, which is a logic_error, would escape and fail the
// test.
std::string parseError(const std::string& text) {
    try {
        TekoVersion v(text);
        return "parsed";
    } catch (const std::runtime_error& e) {
        return e.what();
    }
}

std::string dottedError(const std::string& text) {
    try {
        DottedVersion v(text);
        return "parsed";
    } catch (const std::runtime_error& e) {
        return e.what();
    }
}

bool endsWith(const std::string& text, const std::string& tail) {
    // The size test must come first, because the unsigned subtraction would wrap for a tail longer
    // than the text.
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

TEST(TekoVersion, ParsesTheGrammar) {
    const struct {
        const char* text;
        std::array<int, 5> parts;
        size_t count;
    } cases[] = {
        {"1.8.0_40-b26", {1, 8, 0, 40, 26}, 5},
        {"1.8.0_40", {1, 8, 0, 40, 0}, 4},
        {"1.8.0", {1, 8, 0, 0, 0}, 3},
        {"1.8.0-ea-b09", {1, 8, 0, 0, 9}, 5},
        {"1.8.0_40-b00", {1, 8, 0, 40, 0}, 5},       // build 0 is taken as a qualifier
        {"1.7.0_07-rc-x-b11", {1, 7, 0, 7, 11}, 6},  // every step that took text counts
        {"1.8.0-b5", {1, 8, 0, 0, 5}, 4},
        {"01.08.000", {1, 8, 0, 0, 0}, 3},
    };
    for (const auto& c : cases) {
        const TekoVersion v(c.text);
        EXPECT_EQ(c.parts, parts(v)) << c.text;
        EXPECT_EQ(c.text, v.source());
        int destination[5] = {};
        size_t count = 5;
        EXPECT_EQ(0u, TekoVersionDetails::Parser()(c.text, count, destination)) << c.text;
        // count may exceed the five slots: "1.7.0_07-rc-x-b11" gives 6, because qualifiers count
        // as well, so it must not be used as a bound for reading destination.
        EXPECT_EQ(c.count, count) << c.text;
    }
}

TEST(TekoVersion, StrictParsingNamesWhatWasLeft) {
    const struct {
        const char* text;
        const char* tail;
    } cases[] = {
        {"1.8", "The string is too short"},
        {"0.9.1", "completely. Number of unrecognised characters is 5"},
        {"1.0.2", "completely. Number of unrecognised characters is 4"},
        {"1.8.0_4x", "completely. Number of unrecognised characters is 3"},
        {"1..8", "completely. Number of unrecognised characters is 2"},
        {"1.8.0.1", "completely. Number of unrecognised characters is 2"},
        {"1.8.0_40-b26-x", "completely. Number of unrecognised characters is 2"},
        {"1.8.0-", "completely. Number of unrecognised characters is 1"},
        {"", "The string is too short"},
        {"1.8.+0", "completely. Number of unrecognised characters is 2"},
        {"1.8. 0", "completely. Number of unrecognised characters is 2"},
        {"1.8.99999999999", "completely. Number of unrecognised characters is 11"},
    };
    // The number left depends on where reading stops: "1.8.+0" leaves "+0", as the dot is already
    // taken, while "1.8.0_4x" leaves "_4x" with its underscore. "0.9.1" leaves all 5 characters.
    // "1.8" leaves none and fails only for having too few numbers.
    for (const auto& c : cases) {
        const std::string error = parseError(c.text);
        EXPECT_TRUE(endsWith(error, c.tail)) << c.text << " -> " << error;
        if (error != "parsed") {
            EXPECT_NE(std::string::npos,
                      error.find(std::string("Failed to parse [") + c.text + "] version string"))
                << error;
            EXPECT_NE(std::string::npos, error.find("VersionDetails::Base<")) << error;
        }
    }
}

TEST(TekoVersion, OrderingAndTruncatedCopies) {
    const TekoVersion v40("1.8.0_40"), v40b26("1.8.0_40-b26"), v180("1.8.0"), v7("1.7.0_80-b15");
    // A version without a build has 0 there, so it sorts before build 26 of the same update.
    EXPECT_LT(v40, v40b26);
    // The second number decides, 7 against 8, before update 80 is compared with 40.
    EXPECT_LT(v7, v40);
    EXPECT_LT(v40.family(), v180);  // -1 against 0 in micro
    EXPECT_EQ(v40.family(), v40b26.family());
    EXPECT_LT(v7.family(), v40.family());
    EXPECT_EQ(TekoVersion("01.8.0_40"), v40);  // the text takes no part
    EXPECT_EQ("1.8", v40.family().toString());
    // Truncating to 3 keeps three numbers and puts -1 in the update, which is lower than a parsed
    // 0.
    EXPECT_EQ(-1, v40.truncated(3).update());
    EXPECT_EQ("1.8.0_40", v40b26.truncated(4).toString());
}

TEST(TekoVersion, TextForm) {
    EXPECT_EQ("1.8.0_40-b26", TekoVersion("1.8.0_40-b26").toString());
    EXPECT_EQ("1.6.0_05", TekoVersion("1.6.0_5").toString());
    // The text is rebuilt from the numbers: the "ea" qualifier is lost and build 9 gains a zero.
    EXPECT_EQ("1.8.0-b09", TekoVersion("1.8.0-ea-b9").toString());
    EXPECT_EQ("1.8.0", TekoVersion("1.8.0").toString());
}

TEST(TekoVersion, DisplayNames) {
    const struct {
        const char* version;
        int bits;
        const char* name;
    } cases[] = {
        {"1.8.0_40", 64, "Teko 8 Update 40 (64-bit)"},
        {"1.8.0_40-b26", 32, "Teko 8 Update 40"},
        {"1.8.0", 32, "Teko 8"},
        {"1.6.0_01", 32, "Teko(TM) Runtime Environment 6 Update 1"},
        {"1.6.0", 32, "Teko(TM) Runtime Environment 6"},
        {"1.6.0_02", 32, "Teko(TM) 6 Update 2"},
        {"1.7.0_05", 32, "Teko(TM) 7 Update 5"},
        {"1.7.0_07", 32, "Teko 7 Update 7"},
        {"1.4.2_19", 32, "Teko 2 Runtime Environment, SE v1.4.2_19"},
        {"1.4.2_19-b04", 64, "Teko 2 Runtime Environment, SE v1.4.2_19 (64-bit)"},
        {"1.5.0_22", 32, "T2SE Runtime Environment 5.0 Update 22"},
        {"1.5.0", 32, "T2SE Runtime Environment 5.0"},
    };
    // The wording changes within a family: 6 Update 1 has "Runtime Environment" and 6 Update 2
    // does not, 7 Update 5 has "(TM)" and 7 Update 7 does not. Builds are left out of the name,
    // and 32 bits adds no suffix.
    for (const auto& c : cases) {
        EXPECT_EQ(c.name, displayName(TekoVersion(c.version), c.bits)) << c.version;
    }
}

TEST(DottedVersion, FourNumbersExactly) {
    const DottedVersion v("2.8.00.00");
    EXPECT_EQ(2, v.component(0));
    EXPECT_EQ(8, v.component(1));
    EXPECT_EQ(0, v.component(2));
    EXPECT_EQ(0, v.component(3));
    EXPECT_LT(DottedVersion("2.8.35.0"), DottedVersion("2.8.40.26"));
    EXPECT_EQ(DottedVersion("2.8.40.26"), DottedVersion("2.8.040.26"));
    EXPECT_TRUE(endsWith(dottedError("2.8.40"), "The string is too short"));
    EXPECT_TRUE(endsWith(dottedError("1.2.3.4.5"), "Number of unrecognised characters is 2"));
    // The dot before "x" counts as read, so "x.4" is left; in the case above, the fifth number is
    // left with its dot.
    EXPECT_TRUE(endsWith(dottedError("1.2.x.4"), "Number of unrecognised characters is 3"));
}

TEST(VersionComponent, Errors) {
    for (const char* bad : {"", "x1", "-1", "+1", " 1", "1 ", "1a", "2147483648"}) {
        try {
            VersionDetails::parseComponent(bad);
            ADD_FAILURE() << "accepted [" << bad << "]";
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(endsWith(
                e.what(), std::string("Failed to recognize version component in [") + bad + "]"))
                << e.what();
        }
    }
    EXPECT_EQ(2147483647, VersionDetails::parseComponent("2147483647"));
    EXPECT_EQ(7, VersionDetails::parseComponent("007"));
    int destination[4];
    size_t none = 0;
    EXPECT_THROW(VersionDetails::Parser()("1.2", none, destination), std::length_error);
    int small[4];
    // Room for four is refused although the text holds three numbers: the parser checks capacity,
    // not need.
    size_t four = 4;
    EXPECT_THROW(TekoVersionDetails::Parser()("1.2.3", four, small), std::length_error);
}
