/*
 * Pins down getProductGUID with literal codes, a length check and its refusals. The literals sit
 * at the edges where the stem or the suffix changes, since a limit that is off by one release
 * would yield the code of a different product.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "scrub/tcleaner.h"

using tscrub::TCleaner;

// For 1.8.0_40 with 32 bits the stem ending in 8A8 is followed by 32, then 18040, then F0. The
// build b26 leaves no trace in the code, and the scan code of this release differs from the plain
// one in its last character.
TEST(ProductCode, PlainAndScanCodesOfEachEra) {
    const struct {
        const char* version;
        int bits;
        TCleaner::GuidForm form;
        const char* code;
    } cases[] = {
        // This installer's own release, in both process widths.
        {"1.8.0_40", 32, TCleaner::PlainGuid, "{D3E07B19-5C8A-4E21-B64F-8A83218040F0}"},
        {"1.8.0_40", 64, TCleaner::PlainGuid, "{D3E07B19-5C8A-4E21-B64F-8A86418040F0}"},
        {"1.8.0_40-b26", 32, TCleaner::ScanGuid,
         "{D3E07B19-5C8A-4E21-B64F-8A83218040FF}"},  // build unused
        // 1.7.0_60 to 1.7.0_71 have their own stem; their neighbours do not.
        {"1.7.0_65", 32, TCleaner::PlainGuid, "{D3E07B19-5C8A-4E21-B64F-8A03217065F0}"},
        {"1.7.0_60", 64, TCleaner::PlainGuid, "{D3E07B19-5C8A-4E21-B64F-8A06417060F0}"},
        {"1.7.0_71", 32, TCleaner::PlainGuid, "{D3E07B19-5C8A-4E21-B64F-8A03217071F0}"},
        {"1.7.0_72", 32, TCleaner::PlainGuid, "{D3E07B19-5C8A-4E21-B64F-8A83217072F0}"},
        {"1.7.0_59", 32, TCleaner::PlainGuid, "{D3E07B19-5C8A-4E21-B64F-8A83217059F0}"},
        {"1.6.0_65", 32, TCleaner::PlainGuid, "{D3E07B19-5C8A-4E21-B64F-8A83216065F0}"},
        // Three-digit updates take the shorter stem.
        {"1.6.0_101", 64, TCleaner::PlainGuid, "{D3E07B19-5C8A-4E21-B64F-8A64160101F0}"},
        // Both sides of 1.6.0_10: base and plain suffix change together.
        {"1.6.0_10", 32, TCleaner::PlainGuid, "{D3E07B19-5C8A-4E21-B64F-8A83216010F0}"},
        {"1.6.0_05", 64, TCleaner::PlainGuid, "{64C5B3E1-27D9-40FA-9B6E-1D8C47160050}"},
        {"1.6.0_05", 64, TCleaner::ScanGuid, "{64C5B3E1-27D9-40FA-9B6E-1D8C4716005FF}"},
        {"1.5.0", 32, TCleaner::PlainGuid, "{32C5B3E1-27D9-40FA-9B6E-1D8C47150000}"},
        // 1.4.2 has one code for both widths.
        {"1.4.2_19", 64, TCleaner::PlainGuid, "{5AC5B3E1-27D9-40FA-9B6E-1D8C47142190}"},
        {"1.4.2", 32, TCleaner::ScanGuid, "{5AC5B3E1-27D9-40FA-9B6E-1D8C4714200FF}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.code, TCleaner::getProductGUID(c.version, c.bits, c.form))
            << c.version << " " << c.bits << (c.form == TCleaner::ScanGuid ? " scan" : " plain");
    }
}

// The 38 characters are the 36 of a GUID plus the braces. 1.6.0_101 shows that the shorter stem
// makes up for the third update digit, and 1.8.0_05 that a one-digit update is padded.
TEST(ProductCode, ModernAndPlainCodesAreBracedGuids) {
    for (const char* version : {"1.6.0_10", "1.7.0_65", "1.8.0_40", "1.6.0_101", "1.8.0_05"}) {
        for (int bits : {32, 64}) {
            EXPECT_EQ(38u, TCleaner::getProductGUID(version, bits, TCleaner::PlainGuid).size())
                << version;
            EXPECT_EQ(38u, TCleaner::getProductGUID(version, bits, TCleaner::ScanGuid).size())
                << version;
        }
    }
    // An older release is checked in its plain form alone: its stem and digits take 35 characters,
    // so one suffix character completes the GUID, while the scan suffix FF has two.
    EXPECT_EQ(38u, TCleaner::getProductGUID("1.5.0_22", 32, TCleaner::PlainGuid).size());
}

TEST(ProductCode, ReleasesBefore142AreRefused) {
    for (const char* version : {"1.4.1_07", "1.3.1", "1.4.0"}) {
        try {
            // The call has to throw to get past FAIL, which would end the test with the accepted
            // version.
            TCleaner::getProductGUID(version, 32, TCleaner::PlainGuid);
            FAIL() << version << " accepted";
        } catch (const std::runtime_error& e) {
            const std::string text = e.what();
            EXPECT_NE(std::string::npos, text.find("Teko version less than 1.4.2 is not supported"))
                << text;
            // The message also carries the name of the throwing function, which TDS_THROW adds to
            // the text.
            EXPECT_NE(std::string::npos, text.find("tscrub::TCleaner::getProductGUID")) << text;
        }
    }
    // Not a release version at all: the parse error.
    EXPECT_THROW(TCleaner::getProductGUID("1.4", 32, TCleaner::PlainGuid), std::exception);
}
