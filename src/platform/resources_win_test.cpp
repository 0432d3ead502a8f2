#include "platform/resources_win.h"

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/sys_error.h"
#include "foundation/tds_error.h"
#include "support/log_tail.h"

// Strings and data of platform_win_test.rc.
TEST(StringResource, ReadsStringsOfTheProgram) {
    EXPECT_EQ("Hello from the string table", StringResource(101).string());
    EXPECT_EQ("In another block", StringResource(200).string("default"));
    // German letters are in the ANSI code page of an English Windows.
    EXPECT_EQ(
        "Gr\xf6\xdf"
        "e",
        StringResource(102).string());
}

TEST(StringResource, MissingStringGivesTheDefaultAndOneError) {
    const struct {
        UINT id;
        const char* why;
    } cases[] = {{103, "block present, string not"}, {5000, "no such block"}};
    for (const auto& c : cases) {
        testsupport::LogTail log;
        EXPECT_EQ("fallback", StringResource(c.id).string("fallback")) << c.why;
        EXPECT_EQ(1, log.count("ERROR")) << c.why << "\n" << log.text();
        EXPECT_NE(std::string::npos, log.text().find("StringResource::string")) << log.text();
        EXPECT_NE(std::string::npos,
                  log.text().find("(name='#" + std::to_string(c.id) + "', type='#6')"))
            << log.text();
    }
}

TEST(Resource, RawDataAndMissingResource) {
    size_t size = 0;
    const void* data = Resource(7, RT_RCDATA).getPtr(size);
    ASSERT_EQ(8u, size);
    EXPECT_EQ(0, memcmp("raw\0data", data, 8));

    try {
        Resource("TDS_MISSING", RT_RCDATA).getPtr(size);
        FAIL() << "found a resource that is not there";
    } catch (const TdsError<SysError>& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find(
                                         "cannot find resource (name='TDS_MISSING', type='#10')"))
            << e.what();
    }
}
