/*
 * Checks joining and splitting of paths on plain strings, with both kinds of separator and with
 * empty parts; no file is touched.
 */
#include "foundation/file_path.h"

#include <gtest/gtest.h>

TEST(JoinPath, OneSeparatorBetween) {
    const struct {
        const char* dir;
        const char* name;
        const char* joined;
    } cases[] = {
        {"C:\\dir\\\\", "\\file", "C:\\dir\\file"},
        {"", "file", "file"},
        {"C:\\dir", "", "C:\\dir"},
        {"C:\\Temp/", "tusched.log", "C:\\Temp\\tusched.log"},
        {"C:\\a", "\\\\b", "C:\\a\\\\b"},  // only one leading separator of the name goes
        {"C:\\a", "b\\c", "C:\\a\\b\\c"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.joined, joinPath(c.dir, c.name)) << c.dir << " + " << c.name;
    }
}

TEST(PathText, FileNameAndTrailingSeparators) {
    EXPECT_EQ("c", fileName("a/b\\c"));
    EXPECT_EQ("plain", fileName("plain"));
    // Nothing follows the last separator, so the name is empty.
    EXPECT_EQ("", fileName("C:\\dir\\"));
    // A mixed run of both separators is removed as a whole.
    EXPECT_EQ("C:\\dir", removeTrailingSeparators("C:\\dir\\/\\"));
    // A path made only of separators leaves nothing.
    EXPECT_EQ("", removeTrailingSeparators("\\\\"));
    EXPECT_TRUE(isSeparator('/'));
    EXPECT_TRUE(isSeparator('\\'));
    // A colon does not separate, so fileName("C:x") would return "C:x".
    EXPECT_FALSE(isSeparator(':'));
}
