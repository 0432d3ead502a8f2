/*
 * Checks the two list lookups on hand-made entries, without a registry: the tie rule between
 * widths, and the match that leaves the build out.
 */
#include "platform/teko_environment.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

InstalledRuntime runtime(const char* version, int arch, const char* home = "C:\\tre") {
    return InstalledRuntime{true, arch, "tre", TekoVersion(version), home, false};
}

}  // namespace

TEST(InstalledRuntimes, LatestIsTheHighestVersionAndThe32BitOneOfATie) {
    EXPECT_FALSE(latestInstalled({}).has_value());

    // Two entries share the highest version, 1.8.0_40-b26. The 64-bit one comes first, so the
    // 32-bit one has to displace it, while the 32-bit b25 must lose on its build alone.
    const std::vector<InstalledRuntime> list = {
        runtime("1.7.0_80", 32), runtime("1.8.0_40-b26", 64, "C:\\64"), runtime("1.8.0_40-b25", 32),
        runtime("1.8.0_40-b26", 32, "C:\\32"), runtime("1.6.0_45", 64)};
    const std::optional<InstalledRuntime> latest = latestInstalled(list);
    ASSERT_TRUE(latest.has_value());
    EXPECT_EQ(TekoVersion("1.8.0_40-b26"), latest->version);
    EXPECT_EQ(32, latest->arch);
    EXPECT_EQ("C:\\32", latest->home);
}

TEST(InstalledRuntimes, FindIgnoresTheBuild) {
    // Both 1.8.0_40 entries match once their builds are dropped, so list order decides and
    // C:\first wins.
    const std::vector<InstalledRuntime> list = {runtime("1.8.0_31", 64),
                                                runtime("1.8.0_40-b26", 64, "C:\\first"),
                                                runtime("1.8.0_40", 32, "C:\\second")};
    const std::optional<InstalledRuntime> found = findInstalled(list, "1.8.0_40");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ("C:\\first", found->home);
    EXPECT_EQ("C:\\first", findInstalled(list, "1.8.0_40-b99")->home);
    EXPECT_FALSE(findInstalled(list, "1.8.0_45").has_value());
    EXPECT_FALSE(findInstalled(list, "1.8.0").has_value());  // 1.8.0 is not 1.8.0_31 nor 1.8.0_40
    EXPECT_THROW(findInstalled(list, "not a version"), std::exception);
}
