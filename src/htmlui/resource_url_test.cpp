#include "htmlui/resource_url.h"

#include <gtest/gtest.h>

namespace {

TEST(ResourceBaseUrl, EncodesBackslashesAndBlanksOfTheProgramPath) {
    const struct {
        const char* path;
        const char* url;
    } cases[] = {
        {"C:\\Users\\x\\Downloads\\setup.exe", "res://C:%5CUsers%5Cx%5CDownloads%5Csetup.exe/"},
        {"C:\\Program Files (x86)\\My Setup\\tinstall.exe",
         "res://C:%5CProgram%20Files%20(x86)%5CMy%20Setup%5Ctinstall.exe/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.url, ui::resourceBaseUrlFor(c.path)) << c.path;
    }
}

}  // namespace
