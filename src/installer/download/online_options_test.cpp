#include "installer/download/online_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/download/installer_description.h"

namespace {

// The options are read as Windows Installer reads a command line: property
// names in any case, blanks around "=", values in double quotes ("" for a
// quote inside them). Only the properties of the allow list pass, each with a
// plain value of its kind, rewritten as NAME=value; everything else is dropped.
TEST(OnlineOptions, OnlyAllowedPropertiesWithPlainValuesPassWhateverTheSpelling) {
    const struct {
        const char* options;
        const char* kept;
        std::vector<std::string> dropped;  // names as written, or the piece
    } cases[] = {
        {"", "", {}},
        {"ADDLOCAL=ALL REBOOT=ReallySuppress", "ADDLOCAL=ALL REBOOT=ReallySuppress", {}},
        {"  ADDLOCAL=Runtime,Plugin\tINSTALLLEVEL=3 ",
         "ADDLOCAL=Runtime,Plugin INSTALLLEVEL=3",
         {}},
        // Spellings that Windows Installer takes as the same property.
        {"addlocal=ALL", "ADDLOCAL=ALL", {}},
        {"ADDLOCAL = ALL", "ADDLOCAL=ALL", {}},
        {"ADDLOCAL =\"ALL\"", "ADDLOCAL=ALL", {}},
        {" TRANSFORMS=:1031 ", "TRANSFORMS=:1031", {}},
        {"transforms = \":1031;:Custom\"", "TRANSFORMS=:1031;:Custom", {}},
        {"EULA=1 WEB_TEKO=Disable", "EULA=1 WEB_TEKO=Disable", {}},
        // The sponsor offer's own values, which the installer reads back.
        {"SPWEB=https://www.teko.example/sp MSDIR=C:\\SponsorHome",
         "SPWEB=https://www.teko.example/sp MSDIR=C:\\SponsorHome",
         {}},
        // Transforms other than the package's own, and patches, however written.
        {"TRANSFORMS= \\\\host\\t.mst", "", {"TRANSFORMS"}},
        {"PATCH =\\\\host\\p.msp", "", {"PATCH"}},
        {"Patch = \\\\host\\p.msp", "", {"Patch"}},
        {"TRANSFORMS=\\\\host\\x.mst", "", {"TRANSFORMS"}},
        {"A=1 transforms=:1031;evil.mst ADDLOCAL=ALL", "ADDLOCAL=ALL", {"A", "transforms"}},
        {"TRANSFORMS=@x.mst", "", {"TRANSFORMS"}},
        {"TRANSFORMS = \"\" PATCH=x.msp", "TRANSFORMS=", {"PATCH"}},
        {"ADDLOCAL=ALL Patch=\"C:\\a b\\x.msp\" EULA=1", "ADDLOCAL=ALL EULA=1", {"Patch"}},
        {"ADDLOCAL=ALL\r\nPATCH=x.msp\nREBOOT=Suppress", "ADDLOCAL=ALL REBOOT=Suppress", {"PATCH"}},
        // Properties that the description may not set at all.
        {"INSTALLDIR=C:\\Windows\\System32", "", {"INSTALLDIR"}},
        {"CFG=https://evil.example/c NOTE=1", "", {"CFG", "NOTE"}},
        {"MSIFASTINSTALL=1 ALLUSERS=2", "", {"MSIFASTINSTALL", "ALLUSERS"}},
        // Allowed properties whose values are not plain values of their kind.
        {"ADDLOCAL=\"ALL REMOVE=x\"", "", {"ADDLOCAL"}},
        {"INSTALLLEVEL=3x EULA=yes REBOOT=Now!", "", {"INSTALLLEVEL", "EULA", "REBOOT"}},
        {"MSDIR=\\\\host\\share SPWEB=http://www.teko.example/sp", "", {"MSDIR", "SPWEB"}},
        {"ADDLOCAL=", "", {"ADDLOCAL"}},
        // Pieces that are no property assignment.
        {"/qn -x ADDLOCAL=ALL", "ADDLOCAL=ALL", {"/qn", "-x"}},
        {"\\\\host\\t.mst =1 =2", "", {"\\\\host\\t.mst", "=2"}},
        // Quotes decide where a value ends; an unclosed quote runs to the end.
        {"A=\"x \"\"B=\\\\host\\y\"\" z\" EULA=0", "EULA=0", {"A"}},
        {"ADDLOCAL=\"ALL\"\"\" EULA=0", "EULA=0", {"ADDLOCAL"}},
        {"EULA=1 ADDLOCAL=\"ALL PATCH=x.msp", "EULA=1", {"ADDLOCAL"}},
    };
    for (const auto& c : cases) {
        std::vector<DroppedOption> dropped;
        EXPECT_EQ(c.kept, FilterOnlineOptions(c.options, dropped)) << c.options;
        std::vector<std::string> names;
        for (const DroppedOption& option : dropped) {
            EXPECT_FALSE(option.reason.empty());
            names.push_back(option.name);
        }
        EXPECT_EQ(c.dropped, names) << c.options;
    }
}

class RecordingHost : public InstallerDescriptionHost {
  public:
    std::vector<std::string> written;
    std::string uiLocaleTag() const override { return "en"; }
    std::string method() const override { return "txpi"; }
    bool hasNoOverride() const override { return false; }
    bool hasSponsorPreference() const override { return false; }
    bool hasNewTreVersion() override { return false; }
    void writeNewTreVersion(const std::string& version) override { written.push_back(version); }
    void descriptionReady() override {}
};

TEST(OnlineOptions, TheDescriptionsOptionsAreFilteredBeforeTheyMerge) {
    RecordingHost host;
    InstallerDescription d;
    d.installerOptions = " CMD=\"1\" ";
    const std::string text =
        "<teko-update><information version=\"1.0\" xml:lang=\"en\"><msi-url>https://u</msi-url>"
        "<online-options>ADDLOCAL=ALL TRANSFORMS=\\\\h\\x.mst PATCH =C:\\p.msp</online-options>"
        "</information></teko-update>";
    ASSERT_TRUE(ParseInstallerDescriptionText(text.c_str(), host, d));
    EXPECT_EQ("ADDLOCAL=ALL CMD=\"1\" ", d.installerOptions);
}

TEST(OnlineOptions, AnOfferedVersionReachesTheRegistryOnlyWhenItFitsItsValue) {
    for (size_t length : {size_t{127}, size_t{128}, size_t{100000}}) {
        RecordingHost host;
        InstallerDescription d;
        const std::string offered(length, '9');
        const std::string text =
            "<teko-update><information version=\"1.0\" xml:lang=\"en\">"
            "<version>" +
            offered +
            "</version><msi-url>https://u</msi-url></information>"
            "</teko-update>";
        ASSERT_TRUE(ParseInstallerDescriptionText(text.c_str(), host, d));
        EXPECT_EQ(length < InstallerDescription::kNewTreVersionSize ? 1u : 0u, host.written.size())
            << length;
    }
}

}  // namespace
