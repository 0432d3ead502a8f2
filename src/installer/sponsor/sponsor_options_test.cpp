/*
 * Checks the option parsing and path building with literal inputs and no library, registry or
 * network. Most tests run a table of cases through one function, with a trace naming the case that
 * failed. The length tests derive their inputs from the header's size constants, so they follow a
 * change there, except the 259-character test, whose numbers are written out and must be changed
 * with kOptionValueSize.
 */
#include "installer/sponsor/sponsor_options.h"

#include <gtest/gtest.h>

namespace {

TEST(FindSponsorWebRoot, TakesTheFirstValueUpToTheNextBlank) {
    struct Case {
        const char* options;
        const char* webRoot;
    } cases[] = {
        {" ADDLOCAL=ALL SPWEB=https://sp.teko.example/offers MSDIR=C:\\Sponsor ",
         "https://sp.teko.example/offers"},
        {"SPWEB=https://a.teko.example/one SPWEB=https://b.teko.example/two",
         "https://a.teko.example/one"},
        {"SPWEB=https://sp.teko.example", "https://sp.teko.example"},  // to the end
        {"SPWEB=https://sp.teko.example\tX=1", "https://sp.teko.example"},
        {"SPWEB= next", ""},
        {"ADDLOCAL=ALL", ""},
        {"spweb=https://sp.teko.example", ""},  // the key is case-sensitive
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // FindSponsorWebRoot returns a std::string, so this compares texts and not pointers.
        EXPECT_EQ(c.webRoot, FindSponsorWebRoot(c.options));
    }
}

TEST(FindSponsorWebRoot, AValueTooLongForItsBufferIsNotTaken) {
    // The longest value that still leaves room for a terminating zero: 2048 - 1 = 2047 characters.
    const std::string longest(kSponsorWebRootSize - 1, 'a');
    EXPECT_EQ(longest, FindSponsorWebRoot("SPWEB=" + longest + " X=1"));
    // One more character makes 2048, and the result is empty, not a shortened address. The
    // trailing " X=1" shows that the length is measured to the blank, not to the end of the
    // options.
    EXPECT_EQ("", FindSponsorWebRoot("SPWEB=" + longest + "a X=1"));
}

// The URL has to bring its own closing slash, while the backslash after the folder is added by the
// function.
TEST(BuildSponsorLibraryPath, AppendsTheNameToTheUrlAndTheFolder) {
    std::string url = "https://sp.teko.example:8443/offers/";
    std::string path;
    ASSERT_TRUE(
        BuildSponsorLibraryPath(path, kSponsorLibraryPathSize, url,
                                "C:\\Users\\u\\AppData\\LocalLow\\Dovra\\Teko\\tre1.8.0_40"));
    EXPECT_EQ("https://sp.teko.example:8443/offers/teko_sp.dll", url);
    EXPECT_EQ("C:\\Users\\u\\AppData\\LocalLow\\Dovra\\Teko\\tre1.8.0_40\\teko_sp.dll", path);
}

TEST(BuildSponsorLibraryPath, RefusesWhatWouldNotFitAndChangesNothing) {
    // 11 characters, so the longest folder that fits has 1024 - 11 - 2 = 1011 and the longest URL
    // before the name is added has 2048 - 11 - 1 = 2036.
    const size_t name = sizeof kSponsorLibraryName - 1;
    struct Case {
        size_t folderLength;
        size_t urlLength;
        bool fits;
    } cases[] = {
        {kSponsorLibraryPathSize - name - 2, 10, true},  // folder, "\", name and the zero: 1024
        {kSponsorLibraryPathSize - name - 1, 10, false},
        {10, kSponsorUrlSize - name - 1, true},  // 2047 characters
        {10, kSponsorUrlSize - name, false},     // 2048 would reach the limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.folderLength << " " << c.urlLength);
        const std::string folder(c.folderLength, 'f');
        const std::string before(c.urlLength, 'u');
        std::string url = before;
        // A recognisable starting text, so that a write to the path before a refusal would show.
        std::string path = "unchanged";
        EXPECT_EQ(c.fits, BuildSponsorLibraryPath(path, kSponsorLibraryPathSize, url, folder));
        if (c.fits) {
            EXPECT_EQ(before + kSponsorLibraryName, url);
            EXPECT_EQ(folder + "\\" + kSponsorLibraryName, path);
        } else {
            EXPECT_EQ(before, url);
            EXPECT_EQ("unchanged", path);
        }
    }
}

// In the "XMSDIR=" row the key is found at index 1 of its piece, so the value starts at 1 + 6 = 7.
TEST(ExtractOptionValue, FirstPieceHoldingTheKeyAnywhere) {
    struct Case {
        const char* options;
        const char* key;
        const char* value;
    } cases[] = {
        {" ADDLOCAL=ALL SPWEB=https://sp.teko.example MSDIR=C:\\Sponsor ", "MSDIR=", "C:\\Sponsor"},
        {" ADDLOCAL=ALL SPWEB=https://sp.teko.example MSDIR=C:\\Sponsor ",
         "SPWEB=", "https://sp.teko.example"},
        {"   MSDIR=C:\\One    MSDIR=C:\\Two", "MSDIR=", "C:\\One"},  // runs of blanks
        {"XMSDIR=C:\\Inner", "MSDIR=", "C:\\Inner"},  // other characters before the key
        {"MSDIR=", "MSDIR=", ""},
        {"ADDLOCAL=ALL", "MSDIR=", ""},
        {"", "MSDIR=", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        EXPECT_EQ(c.value, ExtractOptionValue(c.options, c.key));
    }
}

TEST(ExtractOptionValue, LooksOnlyAtTheFirst259Characters) {
    const std::string padding(240, 'p');
    // The piece is cut where the copy ends: 259 - 241 - 6 = 12 characters of value.
    EXPECT_EQ("C:\\123456789", ExtractOptionValue(padding + " MSDIR=C:\\1234567890abc", "MSDIR="));
    // The padding alone fills the 259 characters that are searched, so the key behind it is never
    // seen.
    EXPECT_EQ("", ExtractOptionValue(std::string(259, 'p') + " MSDIR=C:\\x", "MSDIR="));
}

TEST(SponsorDeploymentKey, FolderForEightAndNineWebRootOtherwise) {
    // Both sides are C strings here, so EXPECT_STREQ is needed to compare their characters.
    EXPECT_STREQ("MSDIR=", SponsorDeploymentKey(8));
    EXPECT_STREQ("MSDIR=", SponsorDeploymentKey(9));
    // 7 and 10 are the neighbours of the two folder offers and catch a range that is one too wide.
    for (int result : {1, 5, 7, 10, 11, 12, 14})
        EXPECT_STREQ("SPWEB=", SponsorDeploymentKey(result));
}

TEST(IsSponsorSwitchOff, OnlyTheExactUpperCaseText) {
    EXPECT_TRUE(IsSponsorSwitchOff("DISABLE"));
    // Neither a longer word nor a leading blank is accepted, and an empty value leaves the offer
    // on.
    for (const char* value : {"disable", "Disable", "DISABLED", " DISABLE", ""})
        EXPECT_FALSE(IsSponsorSwitchOff(value)) << value;
}

}  // namespace
