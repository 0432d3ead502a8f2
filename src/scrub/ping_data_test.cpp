/*
 * Builds ping data from hand-made runtime lists, applies outcomes through its setters and compares
 * the finished text with literal strings. The data object holds the state: its constructor leaves
 * out the runtime being installed, the setters add decisions and attempts, and createUninstallPing
 * reads the sum. A grammar pattern is matched alongside the literals, so a malformed expected
 * string shows up as well.
 */
#include "scrub/ping_data.h"

#include <gtest/gtest.h>

#include <regex>

using tscrub::RuntimeEntry;
using tscrub::TekoScrubPingData;

namespace {

RuntimeEntry entry(const char* version, int arch) {
    return RuntimeEntry{TekoVersion(version), arch, 1};
}

// The whole text: version tokens, then one status token.
const std::regex kGrammar(
    "(untre~-?[0-9]+~[0-9]+\\.[0-9]+(\\.[0-9]+)?(_[0-9]+)?:(32|64);)*"
    "uninstaller~ua(100|500|101|102)~XX");

}  // namespace

// The 64-bit 1.8.0_40-b26 differs from the runtime being installed in its view alone, so it stays
// available and comes out as -22. The kept runtime gets -20 and the removed one its exit code 0.
// The text lists untouched runtimes first, then kept ones, then attempts.
TEST(TekoScrubPingData, WorkedExample) {
    const RuntimeEntry current = entry("1.8.0_40-b26", 32);
    TekoScrubPingData data(
        {entry("1.8.0_40-b26", 64), current, entry("1.6.0_45", 32), entry("1.7.0_51", 32)},
        current);
    data.addKeptVersion(entry("1.6.0_45", 32));
    data.addUninstalledVersion(entry("1.7.0_51", 32), 0);
    const std::string text = data.createUninstallPing();
    EXPECT_EQ(
        "untre~-22~1.8.0_40:64;untre~-20~1.6.0_45:32;untre~0~1.7.0_51:32;uninstaller~ua100~XX",
        text);
    EXPECT_TRUE(std::regex_match(text, kGrammar));
    std::vector<RuntimeEntry> secure;
    data.calculateSecureVersions(secure);
    ASSERT_EQ(1u, secure.size());
    EXPECT_EQ(64, secure[0].arch);
}

// A rule set drops the runtime tokens and leaves ua102 by itself. A nonzero exit code gives ua500,
// even 3010 and even beside a kept runtime. Kept runtimes without an attempt give ua101, and the
// remaining case gives ua100.
TEST(TekoScrubPingData, StatusOfEachOutcome) {
    const RuntimeEntry current = entry("1.8.0_40", 32);
    const RuntimeEntry old6 = entry("1.6.0_45", 32);
    const RuntimeEntry old7 = entry("1.7.0_51", 64);
    struct Case {
        const char* what;
        void (*act)(TekoScrubPingData&, const RuntimeEntry&, const RuntimeEntry&);
        const char* text;
    } cases[] = {
        {"nothing out of date", [](TekoScrubPingData&, const RuntimeEntry&, const RuntimeEntry&) {},
         "untre~-22~1.6.0_45:32;untre~-22~1.7.0_51:64;uninstaller~ua100~XX"},
        {"rule set",
         [](TekoScrubPingData& d, const RuntimeEntry&, const RuntimeEntry&) { d.setIsDRS(); },
         "uninstaller~ua102~XX"},
        {"declined",
         [](TekoScrubPingData& d, const RuntimeEntry& a, const RuntimeEntry& b) {
             d.addKeptVersion(a);
             d.addKeptVersion(b);
             d.setIsIgnoredByUser();
         },
         "untre~-20~1.6.0_45:32;untre~-20~1.7.0_51:64;uninstaller~ua101~XX"},
        {"all unticked",
         [](TekoScrubPingData& d, const RuntimeEntry& a, const RuntimeEntry&) {
             d.addKeptVersion(a);
         },
         "untre~-22~1.7.0_51:64;untre~-20~1.6.0_45:32;uninstaller~ua101~XX"},
        {"restart required",
         [](TekoScrubPingData& d, const RuntimeEntry& a, const RuntimeEntry& b) {
             d.addUninstalledVersion(a, 3010);
             d.addUninstalledVersion(b, 0);
         },
         "untre~3010~1.6.0_45:32;untre~0~1.7.0_51:64;uninstaller~ua500~XX"},
        {"one failed, one kept",
         [](TekoScrubPingData& d, const RuntimeEntry& a, const RuntimeEntry& b) {
             d.addKeptVersion(b);
             d.addUninstalledVersion(a, 1605);
         },
         "untre~-20~1.7.0_51:64;untre~1605~1.6.0_45:32;uninstaller~ua500~XX"},
    };
    for (const Case& c : cases) {
        // Outcomes add up in the data object, so a case starts from a new one.
        TekoScrubPingData data({current, old6, old7}, current);
        c.act(data, old6, old7);
        const std::string text = data.createUninstallPing();
        EXPECT_EQ(c.text, text) << c.what;
        EXPECT_TRUE(std::regex_match(text, kGrammar)) << c.what;
    }
}

// The empty list decides before the rule set does: with current dropped nothing is available, and
// ua102 is not written either.
TEST(TekoScrubPingData, OnlyTheRuntimeBeingInstalledGivesNoText) {
    const RuntimeEntry current = entry("1.8.0_40-b26", 32);
    TekoScrubPingData data({current}, current);
    data.setIsDRS();
    EXPECT_EQ("", data.createUninstallPing());
    // The same release in the other view is another runtime.
    TekoScrubPingData other({entry("1.8.0_40-b26", 64)}, current);
    EXPECT_EQ(1u, other.getAvailableVersions().size());
}
