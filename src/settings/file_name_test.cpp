#include "settings/file_name.h"

#include <gtest/gtest.h>

#include "settings/settings_exception.h"

using settings_impl::FileName;

namespace {

int codeOf(const std::string& name, std::string* canonical = nullptr,
           const char* cwd = "D:\\work\\dir") {
    try {
        const FileName result = FileName(name).canonicalizeAgainst(cwd);
        EXPECT_TRUE(result.isCanonical());
        if (canonical) *canonical = result.narrow();
    } catch (const settings::Exception& e) {
        return e.code();
    }
    return 0;
}

}  // namespace

TEST(FileName, CheckedOnConstruction) {
    const struct {
        std::string name;
        int code;
    } cases[] = {
        {"C:\\dir\\file.cfg", 0},
        {"C:\\a\\con\\b", 311},  // device names in any case: Windows opens the device for them
        {"C:\\a\\CON\\b", 311},
        {"CON", 311},
        {"Con", 311},
        {"C:\\nul.txt", 311},
        {"C:\\dir\\com1 .log", 311},
        {"lpt9", 311},
        {"C:\\com0", 0},
        {"C:\\lpt10", 0},
        {"C:\\console", 0},
        {"C:\\nul_x", 0},
        {"a?b", 311},
        {"C:\\a<b", 311},
        {"C:\\a|b", 311},
        {"C:\\a\"b", 311},
        {"C:\\a*b", 311},
        {"C:\\a\tb", 311},
        {"C:\\a:b", 311},
        {"\\\\?\\C:\\x", 311},
        {"x:\\C:", 311},  // only a leading drive may hold ":"
        {"1:\\x", 311},   // not a drive
        {"\\", 311},      // no parts
        {"./.", 311},
        {"C:\\\xC3"
         "A",
         312},
        {"C:\\" + std::string(256, 'a'), 0},  // 259 bytes
        {"C:\\" + std::string(257, 'a'), 310},
        {"C:\\" + std::string(300, '?'), 310},  // length before characters
        {"C:\\\xF8\x88\x80\x80\x80", 200},      // UTF-8 by the reader's rule, but no UTF-16 form
        {"", 0},
    };
    for (const auto& c : cases) {
        int code = 0;
        try {
            FileName name(c.name);
        } catch (const settings::Exception& e) {
            code = e.code();
        }
        EXPECT_EQ(c.code, code) << c.name;
    }
}

TEST(FileName, Canonicalize) {
    const struct {
        const char* name;
        const char* canonical;
    } cases[] = {
        {"C:\\ProgramData\\x\\..\\y.cfg", "C:/ProgramData/y.cfg"},
        {"c:/a//b/./c/", "c:/a/b/c"},
        {"C:", "C:"},
        {"C:\\a\\..", "C:"},
        {"file.cfg", "D:/work/dir/file.cfg"},
        {"..\\file.cfg", "D:/work/file.cfg"},
        {"\\dir\\file",
         "D:/work/dir/dir/file"},  // rooted without drive: below the whole current directory
        {"C:\\a\\b\\..\\..\\c", "C:/c"},
    };
    for (const auto& c : cases) {
        std::string canonical;
        EXPECT_EQ(0, codeOf(c.name, &canonical)) << c.name;
        EXPECT_EQ(c.canonical, canonical) << c.name;
    }
}

TEST(FileName, CanonicalizeRefusesClimbingAboveTheRoot) {
    EXPECT_EQ(311, codeOf("C:\\..\\..\\y.cfg"));
    EXPECT_EQ(311, codeOf("C:\\..\\y.cfg"));  // would drop the drive and leave "y.cfg"
    EXPECT_EQ(311, codeOf("C:\\a\\..\\..\\y.cfg"));
    EXPECT_EQ(311, codeOf("..\\..\\..\\..\\x", nullptr));
    EXPECT_EQ(311, codeOf(""));
    EXPECT_EQ(311, codeOf("."));
}

TEST(FileName, CanonicalNameIsCheckedAgain) {
    // The current directory makes the joined name too long.
    EXPECT_EQ(310, codeOf(std::string(250, 'a'), nullptr, "C:\\0123456789"));
    // A current directory without drive cannot anchor a relative name.
    EXPECT_EQ(200, codeOf("file", nullptr, "/home/user"));
}
