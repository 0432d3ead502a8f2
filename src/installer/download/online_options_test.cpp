#include "installer/download/online_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/download/installer_description.h"

namespace {

TEST(OnlineOptions, PropertiesThatWouldLoadAnUncheckedFileAreDropped) {
    const struct {
        const char* options;
        const char* kept;
        std::vector<std::string> dropped;
    } cases[] = {
        // Passed unchanged.
        {"", "", {}},
        {"ADDLOCAL=ALL REBOOT=ReallySuppress", "ADDLOCAL=ALL REBOOT=ReallySuppress", {}},
        {" TRANSFORMS=:1031 ", " TRANSFORMS=:1031 ", {}},
        {"TRANSFORMS=\":1031;:Custom\"", "TRANSFORMS=\":1031;:Custom\"", {}},
        {"TRANSFORMS=", "TRANSFORMS=", {}},
        {"NOTE=\"ab:c d\" RATIO=1:2 DIR=relative\\dir",
         "NOTE=\"ab:c d\" RATIO=1:2 DIR=relative\\dir",
         {}},
        {"/qn -x", "/qn -x", {}},
        // The sponsor offer's own values.
        {"SPWEB=https://www.teko.example/sp MSDIR=C:\\SponsorHome",
         "SPWEB=https://www.teko.example/sp MSDIR=C:\\SponsorHome",
         {}},
        // Transforms other than the package's own, and patches.
        {"TRANSFORMS=\\\\host\\x.mst", "", {"TRANSFORMS"}},
        {"A=1 transforms=:1031;evil.mst B=2", "A=1  B=2", {"transforms"}},
        {"TRANSFORMS=@x.mst", "", {"TRANSFORMS"}},
        {"PATCH=x.msp", "", {"PATCH"}},
        {"ADDLOCAL=ALL Patch=\"C:\\a b\\x.msp\" EULA=1", "ADDLOCAL=ALL  EULA=1", {"Patch"}},
        // Values that name a file elsewhere, whatever the property.
        {"X=\\\\host\\share\\y Y=//host/z", " ", {"X", "Y"}},
        {"INSTALLDIR=C:\\Windows\\System32", "", {"INSTALLDIR"}},
        {"INSTALLDIR=\"  d:relative\"", "", {"INSTALLDIR"}},
        {"CFG=https://evil.example/c CFG2=HTTP://evil.example/c", " ", {"CFG", "CFG2"}},
        {"CFG=file:x.cfg", "", {"CFG"}},
        // Quotes decide where a value ends.
        {"A=\"x \"\"B=\\\\host\\y\"\" z\" C=3", "A=\"x \"\"B=\\\\host\\y\"\" z\" C=3", {}},
        {"A=\"x\" B=\\\\host\\y", "A=\"x\" ", {"B"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> dropped;
        EXPECT_EQ(c.kept, FilterOnlineOptions(c.options, dropped)) << c.options;
        EXPECT_EQ(c.dropped, dropped) << c.options;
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
        "<online-options>ADDLOCAL=ALL TRANSFORMS=\\\\h\\x.mst PATCH=C:\\p.msp</online-options>"
        "</information></teko-update>";
    ASSERT_TRUE(ParseInstallerDescriptionText(text.c_str(), host, d));
    EXPECT_EQ("ADDLOCAL=ALL   CMD=\"1\" ", d.installerOptions);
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
