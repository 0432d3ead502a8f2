/*
 * Checks how ParseInstallerDescriptionText turns XML text into an InstallerDescription, all in
 * memory. Each parsing test builds its text with variant() and document(), takes the run's facts
 * from a FakeHost and then parses. The outcome is read from three places: the returned flag, the
 * description's fields and the calls that the FakeHost recorded. Online options that appear in an
 * expected value pass FilterOnlineOptions, so the expectations show merging, replacing and size
 * limits rather than filtering.
 */
#include "installer/download/installer_description.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Answers from plain fields that a test sets before parsing, and records what the parser does with
// the registry value and the welcome page.
class FakeHost : public InstallerDescriptionHost {
  public:
    // With this default an "en" variant is the exact match and ends the reading; a test that needs
    // English as the fallback sets "de".
    std::string tag = "en";
    // Not an updater method, so online options are merged with the options already given instead
    // of replacing them.
    std::string methodToken = "txpi";
    bool noOverride = false;
    bool sponsorPreferenceGiven = false;
    bool newTreVersionExists = false;
    std::vector<std::string> writtenVersions;
    int readyCount = 0;

    std::string uiLocaleTag() const override { return tag; }
    std::string method() const override { return methodToken; }
    bool hasNoOverride() const override { return noOverride; }
    bool hasSponsorPreference() const override { return sponsorPreferenceGiven; }
    bool hasNewTreVersion() override { return newTreVersionExists; }
    void writeNewTreVersion(const std::string& version) override {
        writtenVersions.push_back(version);
        // Once written, the value exists, so a later variant of the same run that offers a version
        // finds it there.
        newTreVersionExists = true;
    }
    void descriptionReady() override { ++readyCount; }
};

// The body goes in without XML escaping, so it can carry child elements. The parser applies
// variants of version "1.0"; SyntaxErrors passes "1.1" to get one that is not applied.
std::string variant(const std::string& lang, const std::string& body,
                    const std::string& version = "1.0") {
    return "<information version=\"" + version + "\" xml:lang=\"" + lang + "\">" + body +
           "</information>";
}

// Options of `size` characters that pass as they are: one long feature name.
std::string features(size_t size) { return "ADDLOCAL=" + std::string(size - 9, 'f'); }

// Takes one or more variant() results joined together. Their order matters, because the reading
// stops at the exact language tag.
std::string document(const std::string& variants) {
    return "<?xml version=\"1.0\"?>\n<teko-update>" + variants + "</teko-update>";
}

TEST(InstallerDescriptionTest, EnglishVariantSetsEveryValue) {
    FakeHost host;
    InstallerDescription d;
    d.installerOptions = " ";
    const std::string text = document(
        variant("en",
                "<version>1.8.0_40</version><msi-url>https://update.teko.example/ESD</msi-url>"
                "<online-options>ADDLOCAL=ALL  REBOOT=ReallySuppress</online-options>"
                "<post-status>https://metrics.corvane.example/b/ss</post-status>"
                "<cntry-lookup>https://update.teko.example/country</cntry-lookup>"
                "<sponsor-preference>1</sponsor-preference><sponsor-info>abc</sponsor-info>"
                "<ignore-nbi>yes</ignore-nbi>"));
    ASSERT_TRUE(ParseInstallerDescriptionText(text.c_str(), host, d));
    EXPECT_EQ("https://update.teko.example/ESD", d.baseUrl);
    // The two blanks between the assignments become one, because FilterOnlineOptions rewrites the
    // pieces with single blanks.
    EXPECT_EQ("ADDLOCAL=ALL REBOOT=ReallySuppress", d.installerOptions)
        << "a single space of options is replaced";
    EXPECT_EQ("https://metrics.corvane.example/b/ss", d.postStatusUrl);
    EXPECT_TRUE(d.pingsEnabled);
    EXPECT_EQ("https://update.teko.example/country", d.countryLookupUrl);
    EXPECT_EQ("1", d.sponsorPreference);
    EXPECT_EQ("abc", d.sponsorChecksum);
    EXPECT_TRUE(d.skipDownload);
    EXPECT_EQ(std::vector<std::string>{"1.8.0_40"}, host.writtenVersions);
    EXPECT_EQ(1, host.readyCount);
}

// With the tag "de", the first English variant applies as the fallback, the German one applies
// over it and ends the reading, and the second English one is not reached. REBOOT=Force would pass
// the filter, so its absence shows that the last variant was not read.
TEST(InstallerDescriptionTest, FallbackThenExactVariantMergeOptionsAndStopAtExactTag) {
    FakeHost host;
    host.tag = "de";
    InstallerDescription d;
    d.installerOptions = " CMD=1 ";
    const std::string text = document(
        variant("en",
                "<msi-url>https://u/en</msi-url><online-options>EULA=1</online-options>"
                "<post-status>https://p/en</post-status>") +
        variant("de",
                "<msi-url>https://u/de</msi-url><online-options>INSTALLLEVEL=3</online-options>"
                "<post-status>0</post-status>") +
        variant("en",
                "<msi-url>https://u/late</msi-url><online-options>REBOOT=Force</online-options>"));
    ASSERT_TRUE(ParseInstallerDescriptionText(text.c_str(), host, d));
    // Each applied variant puts its options in front: " CMD=1 " becomes "EULA=1 CMD=1 ", then
    // "INSTALLLEVEL=3 EULA=1 CMD=1 ".
    EXPECT_EQ("INSTALLLEVEL=3 EULA=1 CMD=1 ", d.installerOptions)
        << "German, then English, then the command line, a blank between any two";
    EXPECT_EQ("https://u/de", d.baseUrl) << "the exact tag ends the reading";
    EXPECT_FALSE(d.pingsEnabled) << "the last applied variant said \"0\"";
    EXPECT_EQ(2, host.readyCount);
}

// For an updater method the online options replace the given ones, or are left out altogether with
// "-no_override", which keeps " CMD=1 " down to its outer blanks. The "txpi" row shows that the
// flag changes nothing for another method: the options still merge.
TEST(InstallerDescriptionTest, UpdaterMethodReplacesOptionsUnlessNoOverride) {
    const std::string text = document(
        variant("en", "<msi-url>u</msi-url><online-options>ADDLOCAL=ALL</online-options>"));
    struct Case {
        const char* method;
        bool noOverride;
        const char* expected;
    } cases[] = {{"tau", false, "ADDLOCAL=ALL"},
                 {"TAU-M", false, "ADDLOCAL=ALL"},
                 {"tau", true, " CMD=1 "},
                 {"txpi", true, "ADDLOCAL=ALL CMD=1 "}};
    for (const Case& c : cases) {
        FakeHost host;
        host.methodToken = c.method;
        host.noOverride = c.noOverride;
        // A fresh description for each row, because parsing changes the options it is given.
        InstallerDescription d;
        d.installerOptions = " CMD=1 ";
        ASSERT_TRUE(ParseInstallerDescriptionText(text.c_str(), host, d)) << c.method;
        EXPECT_EQ(c.expected, d.installerOptions) << c.method << " no_override=" << c.noOverride;
    }
}

TEST(InstallerDescriptionTest, SyntaxErrors) {
    // The sizes count the terminating zero, so a value of exactly that many characters is one too
    // long: 2048 fail for msi-url and 2047 fit.
    const std::string tooLong(InstallerDescription::kBaseUrlSize, 'a');
    const std::string fits(InstallerDescription::kBaseUrlSize - 1, 'a');
    const std::string longStatus(InstallerDescription::kPostStatusUrlSize, 's');
    const std::string longLookup(InstallerDescription::kCountryLookupUrlSize, 'c');
    const std::string longChecksum(InstallerDescription::kSponsorChecksumSize, 'k');
    struct Case {
        const char* name;
        std::string text;
        // The "options too long" row uses features(), whose single long feature name passes the
        // filter; the row therefore fails on length and not because the piece was dropped.
        bool ok;
    } cases[] = {
        {"empty", "", false},
        {"other root", "<teko-other>" + variant("en", "<msi-url>u</msi-url>") + "</teko-other>",
         false},
        {"only variant 1.1", document(variant("en", "<msi-url>u</msi-url>", "1.1")), false},
        {"other language only", document(variant("fr", "<msi-url>u</msi-url>")), false},
        {"no msi-url", document(variant("en", "<online-options>X</online-options>")), false},
        {"later variant brings msi-url",
         document(variant("en", "<post-status>p</post-status>") +
                  variant("de", "<msi-url>u</msi-url>")),
         true},
        {"exact tag without msi-url ends the reading",
         document(variant("de", "<post-status>p</post-status>") +
                  variant("en", "<msi-url>u</msi-url>")),
         false},
        {"msi-url one too long", document(variant("en", "<msi-url>" + tooLong + "</msi-url>")),
         false},
        {"msi-url at the limit", document(variant("en", "<msi-url>" + fits + "</msi-url>")), true},
        {"options too long",
         document(variant("en", "<msi-url>u</msi-url><online-options>" + features(tooLong.size()) +
                                    "</online-options>")),
         false},
        {"post-status too long",
         document(
             variant("en", "<msi-url>u</msi-url><post-status>" + longStatus + "</post-status>")),
         false},
        {"post-status 0 never too long",
         document(variant("en", "<msi-url>u</msi-url><post-status>0</post-status>")), true},
        {"country lookup too long",
         document(
             variant("en", "<msi-url>u</msi-url><cntry-lookup>" + longLookup + "</cntry-lookup>")),
         false},
        {"sponsor checksum too long",
         document(variant("en",
                          "<msi-url>u</msi-url><sponsor-info>" + longChecksum + "</sponsor-info>")),
         false},
    };
    for (const Case& c : cases) {
        FakeHost host;
        // Makes every "en" variant a fallback, after which the reading goes on, and a "de" variant
        // the exact match that ends it. The rows about a later or missing msi-url depend on this.
        host.tag = "de";
        InstallerDescription d;
        d.installerOptions = " ";
        EXPECT_EQ(c.ok, ParseInstallerDescriptionText(c.text.c_str(), host, d)) << c.name;
    }
}

// The limit applies to the merged text, not to each part. The online options have 2048 - 1000 =
// 1048 characters: with 999 given ones and the blank that makes 2048, one too many, and with 998
// it makes 2047, which just fits.
TEST(InstallerDescriptionTest, MergedOptionsMustFitTogether) {
    FakeHost host;
    InstallerDescription d;
    // The blank that separates the two parts counts.
    d.installerOptions = std::string(999, 'c');
    const std::string options = features(InstallerDescription::kInstallerOptionsSize - 1000);
    const std::string text = document(
        variant("en", "<msi-url>u</msi-url><online-options>" + options + "</online-options>"));
    EXPECT_FALSE(ParseInstallerDescriptionText(text.c_str(), host, d));
    // Set again in full, because the same description goes through a second parse.
    d.installerOptions = std::string(998, 'c');
    EXPECT_TRUE(ParseInstallerDescriptionText(text.c_str(), host, d));
    EXPECT_EQ(InstallerDescription::kInstallerOptionsSize - 1, d.installerOptions.size());
    EXPECT_EQ(options + " " + std::string(998, 'c'), d.installerOptions);
}

// What is already there wins: the offered version 1.8.0_41 is not written over an existing
// registry value, and the description's preference "2" does not replace the one from the options.
TEST(InstallerDescriptionTest, KeepsExistingNewTreVersionAndOptionsSponsorPreference) {
    FakeHost host;
    host.newTreVersionExists = true;
    host.sponsorPreferenceGiven = true;
    InstallerDescription d;
    d.sponsorPreference = "from options";
    const std::string text =
        document(variant("en",
                         "<version>1.8.0_41</version><msi-url>u</msi-url><sponsor-preference>2</"
                         "sponsor-preference>"));
    ASSERT_TRUE(ParseInstallerDescriptionText(text.c_str(), host, d));
    EXPECT_TRUE(host.writtenVersions.empty());
    EXPECT_EQ("from options", d.sponsorPreference);
    EXPECT_FALSE(d.skipDownload) << "no ignore-nbi";
    EXPECT_FALSE(d.pingsEnabled) << "no post-status";
}

// The four dots follow even a text that was not cut, as "<bad>" shows.
TEST(InstallerDescriptionTest, SyntaxErrorTextShowsTheFirst1024Characters) {
    const std::string longText(3000, 'x');
    EXPECT_EQ(std::string(1024, 'x') + "....", DescriptionSyntaxErrorText(longText.c_str()));
    EXPECT_EQ("<bad>....", DescriptionSyntaxErrorText("<bad>"));
}

}  // namespace
