// What only a program that stores its strings and dialogs packed shows; the
// tests of resources_win_test.cpp run over the packed texts in the same program.
#include <gtest/gtest.h>

#include <string>

#include "foundation/sys_error.h"
#include "foundation/tds_error.h"
#include "platform/resources_win.h"
#include "support/log_tail.h"

TEST(PackedResources, TheProgramHoldsItsTextsPackedOnly) {
    // Strings 101 to 111 are string block 7; dialog 300 is translated.
    EXPECT_EQ(nullptr, FindResourceExA(nullptr, RT_STRING, MAKEINTRESOURCEA(7), 1033));
    EXPECT_EQ(nullptr, FindResourceExA(nullptr, RT_DIALOG, MAKEINTRESOURCEA(300), 1041));
    EXPECT_NE(nullptr, FindResourceExA(nullptr, "PACKED_STRING", MAKEINTRESOURCEA(7), 1033));
    EXPECT_NE(nullptr, FindResourceExA(nullptr, "PACKED_DIALOG", MAKEINTRESOURCEA(300), 1041));
    EXPECT_EQ(L"Cancel", StringResource(110).wideString());
}

// The pages are packed too, and found by name as the browser control's page
// source finds them, in the language Windows chooses.
TEST(PackedResources, PagesAreFoundByNameInThePack) {
    EXPECT_EQ(nullptr, FindResourceA(nullptr, "PAGE.HTML", RT_HTML));
    EXPECT_NE(nullptr, FindResourceA(nullptr, "PAGE.HTML", "PACKED_HTML"));
    size_t size = 0;
    const void* page = Resource("page.html", RT_HTML).findAsWindowsChooses(size);
    ASSERT_NE(nullptr, page);
    EXPECT_EQ("<p>a page</p>", std::string(static_cast<const char*>(page), size));
    EXPECT_EQ(nullptr, Resource("missing.html", RT_HTML).findAsWindowsChooses(size));
}

TEST(PackedResources, AnEntryOutsideThePackIsAnErrorNotARead) {
    testsupport::LogTail log;
    EXPECT_EQ(L"fallback", StringResource(6400).wideString(L"fallback"));
    EXPECT_EQ(1, log.count("ERROR")) << log.text();
    EXPECT_NE(std::string::npos, log.text().find("cannot load resource (name='#6400', type='#6')"))
        << log.text();
    EXPECT_EQ("", StringResource(6400).stringAsWindowsChooses(64));
    size_t size = 0;
    EXPECT_THROW(StringResource(6400).getPtr(size), TdsError<SysError>);
}
