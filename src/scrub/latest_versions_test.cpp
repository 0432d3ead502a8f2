#include "scrub/latest_versions.h"

#include <gtest/gtest.h>

#include <stdexcept>

using tscrub::FamilyMap;
using tscrub::RuntimeEntry;

namespace {

RuntimeEntry entry(const char* version, int arch) {
    return RuntimeEntry{TekoVersion(version), arch, 1};
}

const char kDocument[] =
    "<?xml version=\"1.0\"?>\n"
    "<treVersions>\n"
    "  <family id=\"1.8.0\">\n"
    "    <latestVersion>1.8.0_40</latestVersion>\n"
    "    <baselineVersion>1.8.0_40</baselineVersion>\n"
    "    <ranges><range><minVersion>1.8.0_20</minVersion><maxVersion>1.8.0_31</maxVersion>"
    "</range><range><minVersion>1.8.0</minVersion></range></ranges>\n"
    "  </family>\n"
    "  <family id=\"1.7.0\"><latestVersion>1.7.0_76</latestVersion>"
    "<baselineVersion>1.7.0_75</baselineVersion></family>\n"
    "  <other id=\"1.6.0\"><baselineVersion>1.6.0_91</baselineVersion>"
    "<ranges><range><minVersion>1.6.0_30</minVersion></range></ranges></other>\n"
    "  <family><latestVersion>9.9.9</latestVersion></family>\n"
    "  <family id=\"1.5.0\"></family>\n"
    "</treVersions>\n";

}  // namespace

TEST(LatestVersions, FamiliesWithTheirDefaults) {
    const FamilyMap families = tscrub::parseLatestVersions(kDocument);
    ASSERT_EQ(3u, families.size());  // no id, no children: skipped
    const auto& f8 = families.at("1.8.0");
    EXPECT_EQ(TekoVersion("1.8.0_40"), f8.baselineVersion);
    EXPECT_EQ(TekoVersion("1.8.0_20"), f8.minVersion);  // only the first range counts
    EXPECT_EQ(TekoVersion("1.8.0_31"), f8.maxVersion);
    // Without a range: from the family id to the latest release.
    const auto& f7 = families.at("1.7.0");
    EXPECT_EQ(TekoVersion("1.7.0"), f7.minVersion);
    EXPECT_EQ(TekoVersion("1.7.0_76"), f7.maxVersion);
    // A sibling of another name is a family too; its latest release defaults to the id.
    const auto& f6 = families.at("1.6.0");
    EXPECT_EQ(TekoVersion("1.6.0"), f6.latestVersion);
    EXPECT_EQ(TekoVersion("1.6.0_30"), f6.minVersion);
    EXPECT_EQ(TekoVersion("1.6.0"), f6.maxVersion);
}

TEST(LatestVersions, DocumentsThatNameNoFamily) {
    for (const char* document :
         {"", "not xml at all", "<treVersions/>",
          "<other><family id=\"1.8.0\"><x>1</x></family></other>",
          "<treVersions><famly id=\"1.8.0\"><baselineVersion>1.8.0_40</baselineVersion></famly>"
          "</treVersions>"}) {
        EXPECT_TRUE(tscrub::parseLatestVersions(document).empty()) << document;
    }
    // A later family of the same id replaces the earlier one.
    const FamilyMap twice = tscrub::parseLatestVersions(
        "<treVersions><family id=\"1.7.0\"><baselineVersion>1.7.0_10</baselineVersion></family>"
        "<family id=\"1.7.0\"><baselineVersion>1.7.0_51</baselineVersion></family></treVersions>");
    EXPECT_EQ(TekoVersion("1.7.0_51"), twice.at("1.7.0").baselineVersion);
}

TEST(LatestVersions, AMalformedVersionTextThrows) {
    EXPECT_ANY_THROW(tscrub::parseLatestVersions(
        "<treVersions><family id=\"1.8.0\"><baselineVersion>latest</baselineVersion></family>"
        "</treVersions>"));
}

TEST(LatestVersions, OutOfDateSelectionAndPreselection) {
    const FamilyMap families = tscrub::parseLatestVersions(kDocument);
    const std::vector<RuntimeEntry> installed = {
        entry("1.8.0_40", 32),      // the runtime being installed
        entry("1.8.0_40-b26", 64),  // same release with its build: not skipped, not out of date
        entry("1.8.0_31", 32),      // in the range
        entry("1.8.0_05", 64),      // below the range
        entry("1.7.0_51", 32),      // no range: from 1.7.0 on
        entry("1.6.0_45", 64),      // above its range: it ends at the latest release, the id
        entry("1.6.0_20", 32),     entry("1.4.2_19", 32),  // a family the document does not list
        entry("1.7.0_75", 64),                             // at the baseline
    };
    const std::vector<RuntimeEntry> result =
        tscrub::selectOutOfDate(installed, families, "1.8.0_40", entry("1.8.0_40-b26", 32));
    const struct {
        const char* version;
        int arch;
        int flags;
    } expected[] = {{"1.6.0_20", 32, 1},
                    {"1.6.0_45", 64, 1},
                    {"1.7.0_51", 32, 9},
                    {"1.8.0_05", 64, 1},
                    {"1.8.0_31", 32, 9}};
    ASSERT_EQ(sizeof expected / sizeof expected[0], result.size());
    for (size_t i = 0; i < result.size(); ++i) {
        EXPECT_EQ(TekoVersion(expected[i].version), result[i].version) << i;
        EXPECT_EQ(expected[i].arch, result[i].arch) << i;
        EXPECT_EQ(expected[i].flags, result[i].flags) << i;
    }
}

TEST(LatestVersions, TheRuntimeJustInstalledIsNeverOffered) {
    // Once the baseline has moved past the installer's own release, everything
    // of 1.8.0_40 is out of date except the runtime this installer just put there.
    const FamilyMap families = tscrub::parseLatestVersions(
        "<treVersions><family id=\"1.8.0\"><baselineVersion>1.8.0_45</baselineVersion>"
        "</family></treVersions>");
    const RuntimeEntry current = entry("1.8.0_40-b26", 32);  // as detection reads it back
    const struct {
        const char* version;
        int arch;
        bool offered;
    } cases[] = {
        {"1.8.0_40-b26", 32, false},  // the runtime just installed, with its build
        {"1.8.0_40", 32, false},      // the release itself, five parts as written
        {"1.8.0_40", 64, false},      // the release in the other view
        {"1.8.0_40-b26", 64, true},   // the same build in the other view: not this installation
        {"1.8.0_40-b25", 32, true},   // another build of the release
        {"1.8.0_31-b13", 32, true},
    };
    for (const auto& c : cases) {
        const std::vector<RuntimeEntry> result =
            tscrub::selectOutOfDate({entry(c.version, c.arch)}, families, "1.8.0_40", current);
        EXPECT_EQ(c.offered ? 1u : 0u, result.size()) << c.version << " " << c.arch;
    }
}
