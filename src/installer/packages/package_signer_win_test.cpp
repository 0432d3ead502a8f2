#include "installer/packages/package_signer_win.h"

#include <gtest/gtest.h>

#include <wintrust.h>

#include "foundation/tstrings.h"
#include "installer/packages/code_signing.h"
#include "support/packages_win.h"

namespace {

std::string sponsorPlain(const std::string& variant) {
    return testPackagesDir() + "\\sponsor\\" + variant + "plain\\teko_sp.dll";
}

}  // namespace

// A certificate is told by its own bytes, not by the name it bears: the
// library signed in the maker's name by another authority has the maker's
// subject but not the maker's certificate.
TEST(SignerCertificate, IsToldByItsDigestNotByItsName) {
    const struct {
        const char* variant;
        const char* subject;
        bool maker;
    } cases[] = {
        {"", "CN=Corvane Test Publisher", true},
        {"other-signer\\", "CN=Other Test Publisher", false},
        {"untrusted-ca\\", "CN=Corvane Test Publisher", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        SignerCertificate signer;
        ASSERT_TRUE(readSignerCertificate(sponsorPlain(c.variant), signer));
        EXPECT_EQ(c.subject, signer.subject);
        EXPECT_EQ(64u, signer.sha256.size());
        EXPECT_EQ(c.maker, isMakerSigningCertificate(signer.sha256.c_str()));
    }
    SignerCertificate none;
    EXPECT_FALSE(readSignerCertificate(sponsorPlain("unsigned\\"), none));
    EXPECT_FALSE(readSignerCertificate(testPackagesDir() + "\\sponsor\\teko_sp.dll", none))
        << "compressed: no signature to read";
    EXPECT_EQ("", none.subject);
    EXPECT_FALSE(isMakerSigningCertificate(nullptr));
}

// The root that ends the signer's chain must be the machine's (the test build
// counts its test authority as one); a root that only a user could have added
// is not.
TEST(MachineTrustsSigner, OnlyARootOfTheMachineEndsATrustedChain) {
    const auto path = [](const std::string& variant) {
        return tstrings::fromAnsi(testPackagesDir() + "\\" + variant +
                                  "plain\\tre1.8.0_40full.msi");
    };
    EXPECT_EQ(0, machineTrustsSigner(path("")));
    EXPECT_EQ(TRUST_E_SUBJECT_NOT_TRUSTED, machineTrustsSigner(path("untrusted-ca\\")));
    EXPECT_EQ(TRUST_E_NOSIGNATURE, machineTrustsSigner(path("unsigned\\")));
}
