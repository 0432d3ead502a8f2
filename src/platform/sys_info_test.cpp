/*
 * Checks the version tables with invented version records, so the results do not depend on the
 * Windows that runs the tests. Each row goes through both osLevelOf and osIdOf, which catches a
 * level and a name that drift apart. The rows cover workstation and server names, service pack
 * suffixes and versions older than the table.
 */
#include "platform/sys_info.h"

#include <gtest/gtest.h>

TEST(SysInfoTables, LevelAndIdentifierFromTheVersion) {
    // Only 1 selects the workstation name; the 6.2 row with type 2 shows that a domain controller
    // gets the server name.
    const unsigned kWorkstation = 1, kServer = 3, kDomainController = 2;
    const struct {
        unsigned major, minor, servicePack, productType;
        int level;
        const char* id;
    } cases[] = {
        {10, 0, 0, kWorkstation, 6, "10.0"},
        {10, 0, 0, kServer, 6, "10.0"},
        {6, 4, 0, kWorkstation, 6, "6.4"},
        {6, 3, 0, kWorkstation, 5, "win81"},
        {6, 3, 0, kServer, 5, "win2012R2"},
        {6, 2, 0, kWorkstation, 4, "win8"},
        {6, 2, 0, kDomainController, 4, "win2012"},
        {6, 1, 1, kWorkstation, 3, "win7-sp1"},
        {6, 1, 1, kServer, 3, "win2008R2-sp1"},
        {6, 0, 2, kWorkstation, 2, "winvista-sp2"},
        {6, 0, 0, kServer, 2, "winlong"},
        {5, 2, 0, kWorkstation, 1, "winxp"},  // 64-bit XP
        {5, 2, 2, kServer, 1, "win2003-sp2"},
        {5, 1, 3, kWorkstation, 1, "winxp-sp3"},
        {5, 0, 4, kWorkstation, 0, "win32-sp4"},
        {4, 90, 0, kWorkstation, 0, "win32"},
        {0, 0, 0, 0, 0, "win32"},  // nothing could be read
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.level, SysInfo::osLevelOf(c.major, c.minor)) << c.major << "." << c.minor;
        EXPECT_EQ(c.id, SysInfo::osIdOf({c.major, c.minor, c.servicePack, c.productType}))
            << c.major << "." << c.minor << " type " << c.productType;
    }
}

TEST(SysInfoTables, ArchitectureName) {
    EXPECT_EQ("amd64", SysInfo::archNameOf(true));
    EXPECT_EQ("i586", SysInfo::archNameOf(false));
}
