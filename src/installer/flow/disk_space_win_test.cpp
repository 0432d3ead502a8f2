#include "installer/flow/disk_space.h"

#include <gtest/gtest.h>

TEST(DiskSpace, FifteenWholeMebibytes) {
    const unsigned long long MiB = 1024ULL * 1024ULL;
    const struct {
        unsigned long long bytes;
        bool enough;
    } cases[] = {
        {0, false},
        {15 * MiB - 1, false},  // 14.99 MiB counts as 14
        {15 * MiB, true},
        {16 * MiB - 1, true},
        {5ULL * 1024 * 1024 * MiB, true},  // beyond 32 bits
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.enough, IsEnoughFreeSpace(c.bytes)) << c.bytes;
    }
}

TEST(DiskSpace, RealDrivesAndDrivesWindowsCannotMeasure) {
    EXPECT_TRUE(HasEnoughDiskSpace("C:\\"));
    // No such drive: neither call answers, so the check passes.
    EXPECT_TRUE(HasEnoughDiskSpace("Q:\\"));
}
