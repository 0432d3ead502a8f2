/*
 * Exercises the address rules on fixed strings, with no browser or resource involved. Each test
 * walks a table of inputs and expected answers and prints the failing input; single checks after
 * the loops cover an empty base, equality of whole addresses and overlong links.
 */
#include "htmlui/resource_url.h"

#include <gtest/gtest.h>

namespace {

// The second path shows what stays as it is: the colon and the brackets of "(x86)" are not
// escaped.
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

namespace {

// Written in the escaped form that resourceBaseUrlFor gives, closing slash included. That slash
// makes "tinstall.exe.evil" a different base.
const char kBase[] = "res://C:%5CUsers%5Cx%5CDownloads%5Ctinstall.exe/";

// The refusals have different causes: "..%5Cother.html" starts with a dot, "23/tekoscrub.html" and
// "a.html%2Fb" contain a slash once decoded, "?x=1" brings characters no page name may have, and
// the bare base leaves an empty name.
TEST(PageAddresses, OnlyThePagesOfTheProgramsOwnResources) {
    const struct {
        const char* url;
        bool own;
    } cases[] = {
        {"res://C:%5CUsers%5Cx%5CDownloads%5Ctinstall.exe/tekoscrub.html", true},
        // The browser may report the address decoded or in another case.
        {"res://C:\\Users\\x\\Downloads\\tinstall.exe/tekoscrub_versions.html", true},
        {"RES://c:%5cusers%5cx%5cdownloads%5cTINSTALL.EXE/TekoScrub.html", true},
        {"res://C:%5CUsers%5Cx%5CDownloads%5Ctinstall.exe/", false},
        {"res://C:%5CUsers%5Cx%5CDownloads%5Ctinstall.exe/23/tekoscrub.html", false},
        {"res://C:%5CUsers%5Cx%5CDownloads%5Ctinstall.exe/..%5Cother.html", false},
        {"res://C:%5CUsers%5Cx%5CDownloads%5Ctinstall.exe/a.html?x=1", false},
        {"res://C:%5CUsers%5Cx%5CDownloads%5Ctinstall.exe/a.html%2Fb", false},
        {"res://C:%5CUsers%5Cx%5CDownloads%5Ctinstall.exe.evil/tekoscrub.html", false},
        {"res://C:%5CUsers%5Cx%5CDownloads%5Cother.exe/tekoscrub.html", false},
        {"res://ieframe.dll/navcancl.htm", false},
        {"http://www.teko.example/tekoscrub.html", false},
        {"about:blank", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.own, ui::isPageOf(c.url, kBase)) << c.url;
    }
    // An empty base would be a prefix of every address, so it has to match none.
    EXPECT_FALSE(ui::isPageOf("res://x/a.html", "")) << "no base, no page";
    EXPECT_TRUE(ui::isSameAddress("res://C:%5Ca%20b.exe/p.html", "RES://c:\\A B.exe/p.html"));
    EXPECT_FALSE(ui::isSameAddress("res://C:%5Ca.exe/p.html", "res://C:%5Ca.exe/q.html"));
    // A folder outside ASCII, as the host opened it (UTF-8) and as a browser may escape it.
    EXPECT_TRUE(ui::isSameAddress("res://C:%5CUsers%5CJ\xC3\xBCrgen%5Ct.exe/tekoscrub.html",
                                  "res://C:%5CUsers%5CJ%C3%BCrgen%5Ct.exe/tekoscrub.html"));
}

TEST(PageAddresses, ThePageNameIsTheFileNameBelowTheBase) {
    const struct {
        const char* url;
        const char* name;
        // Independent of the name: "a.html?x=1" lies below the base yet names no page, so it
        // expects an empty name and true here.
        bool below;
    } cases[] = {
        {"res://C:%5CUsers%5Cx%5CDownloads%5Ctinstall.exe/tekoscrub.html", "tekoscrub.html", true},
        {"RES://c:%5cusers%5cx%5cdownloads%5cTINSTALL.EXE/Common.CSS", "common.css", true},
        {"res://C:\\Users\\x\\Downloads\\tinstall.exe/tekoscrub_pt_BR.wxl", "tekoscrub_pt_br.wxl",
         true},
        {"res://C:%5CUsers%5Cx%5CDownloads%5Ctinstall.exe/23/tekoscrub.html", "", true},
        {"res://C:%5CUsers%5Cx%5CDownloads%5Ctinstall.exe/a.html?x=1", "", true},
        {"res://C:%5CUsers%5Cx%5CDownloads%5Ctinstall.exe/", "", true},
        {"res://C:%5CUsers%5Cx%5CDownloads%5Cother.exe/tekoscrub.html", "", false},
        {"res://ieframe.dll/navcancl.htm", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.name, ui::pageNameOf(c.url, kBase)) << c.url;
        EXPECT_EQ(c.below, ui::isBelowBase(c.url, kBase)) << c.url;
    }
    EXPECT_FALSE(ui::isBelowBase("res://x/a.html", ""));
}

TEST(PageAddresses, LinksThatAPageMayOpen) {
    const struct {
        const char* target;
        bool openable;
    } cases[] = {
        {"https://www.teko.example/out-of-date", true},
        {"http://www.teko.example/help?topic=1&lang=de#top", true},
        {"HTTPS://WWW.TEKO.EXAMPLE/", true},
        {"https://", false},
        {"https:///path", false},
        {"manageListLink", false},
        {"file:///C:/Windows/System32/calc.exe", false},
        {"C:\\Windows\\System32\\calc.exe", false},
        {"\\\\host\\share\\x.exe", false},
        {"javascript:alert(1)", false},
        {"res://C:%5Ctinstall.exe/tekoscrub.html", false},
        {"mailto:a@teko.example", false},
        {"https://x.example/\" -new-window \"file:///C:/x", false},
        {"https://x.example/a b", false},
        {"https://x.example/a\tb", false},
        {"https://x.example/a\nb", false},
        {"https://x.example\\..\\x", false},
        {" https://x.example/", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.openable, ui::isOpenableLink(c.target)) << c.target;
    }
    // 18 characters plus 3000 exceed the limit of 2048; each character is acceptable by itself, so
    // length alone decides.
    EXPECT_FALSE(ui::isOpenableLink("https://x.example/" + std::string(3000, 'a'))) << "too long";
}

}  // namespace
