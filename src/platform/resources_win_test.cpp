#include "platform/resources_win.h"

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/sys_error.h"
#include "foundation/tds_error.h"
#include "support/log_tail.h"

// Strings and data of platform_win_test.rc; the strings and dialogs are stored as
// written in platform_win_test and packed in resources_packed_win_test.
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

namespace {

// Sets the resource language for one test and puts English back afterwards.
class ResourceLanguageScope {
  public:
    explicit ResourceLanguageScope(LANGID langId) { setResourceLanguage(langId); }
    ~ResourceLanguageScope() { setResourceLanguage(1033); }
};

// The caption of a DLGTEMPLATEEX (the form DIALOGEX writes): after the fixed
// header come the menu, the class and then the caption, each a 0x0000-ended
// UTF-16 text (or 0xFFFF and an ordinal for the first two).
std::wstring dialogCaption(const DLGTEMPLATE* dialog) {
    const WORD* p = reinterpret_cast<const WORD*>(dialog);
    EXPECT_EQ(1, p[0]) << "dlgVer";
    EXPECT_EQ(0xFFFF, p[1]) << "signature of an extended template";
    p += 13;  // dlgVer, signature, helpID, exStyle, style, cDlgItems, x, y, cx, cy
    for (int field = 0; field < 2; ++field) {
        if (*p == 0xFFFF) {
            p += 2;
        } else {
            while (*p++ != 0) {
            }
        }
    }
    return std::wstring(reinterpret_cast<const wchar_t*>(p));
}

}  // namespace

TEST(ResourceLanguage, EnglishUntilSet) {
    EXPECT_EQ(1033, resourceLanguage());
    ResourceLanguageScope japanese(1041);
    EXPECT_EQ(1041, resourceLanguage());
}

TEST(StringResource, ReadsTheResourceLanguageThenEnglish) {
    const struct {
        LANGID language;
        UINT id;
        const wchar_t* expected;
    } cases[] = {
        {1033, 110, L"Cancel"},
        {1041, 110, L"\x30AD\x30E3\x30F3\x30BB\x30EB"},  // read as UTF-8 from the .rc
        {1041, 111, L"Only in English"},                 // no Japanese entry in its block
        {1041, 101, L"Hello from the string table"},     // no Japanese block at all
        {1031, 110, L"Cancel"},                          // no German at all
        // Neither German nor English: whatever the module has (a system library
        // may carry only its system's language).
        {1031, 112, L"\x65E5\x672C\x8A9E\x3060\x3051"},
    };
    for (const auto& c : cases) {
        ResourceLanguageScope scope(c.language);
        EXPECT_EQ(c.expected, StringResource(c.id).wideString()) << c.language << " " << c.id;
    }
    testsupport::LogTail log;
    ResourceLanguageScope japanese(1041);
    EXPECT_EQ(L"fallback", StringResource(103).wideString(L"fallback"));
    EXPECT_EQ(1, log.count("ERROR")) << log.text();
    EXPECT_NE(std::string::npos, log.text().find("StringResource::wideString")) << log.text();
}

// As LoadStringA reads the program's strings: Windows chooses the language (the
// UI language of the process here, English), whatever resourceLanguage() says.
TEST(StringResource, AsWindowsChoosesItCutToTheBuffer) {
    ResourceLanguageScope japanese(1041);
    testsupport::LogTail log;
    const struct {
        UINT id;
        size_t bufferBytes;
        const char* expected;
    } cases[] = {
        {110, 64, "Cancel"},
        {110, 7, "Cancel"},
        {110, 4, "Can"},
        {102, 64,
         "Gr\xf6\xdf"
         "e"},
        {103, 64, ""},   // block present, string not
        {5000, 64, ""},  // no such block
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, StringResource(c.id).stringAsWindowsChooses(c.bufferBytes))
            << c.id << " " << c.bufferBytes;
    }
    EXPECT_EQ(0, log.count("ERROR")) << log.text();
}

TEST(LoadDialogTemplate, TheResourceLanguageThenEnglish) {
    const struct {
        LANGID language;
        UINT id;
        const wchar_t* caption;
    } cases[] = {
        {1033, 300, L"Test dialog"},
        {1041, 300, L"\x30C6\x30B9\x30C8 \x30C0\x30A4\x30A2\x30ED\x30B0"},
        {1041, 301, L"English only"},
        {1036, 300, L"Test dialog"},
    };
    for (const auto& c : cases) {
        ResourceLanguageScope scope(c.language);
        const DLGTEMPLATE* dialog = loadDialogTemplate(c.id);
        ASSERT_NE(nullptr, dialog);
        EXPECT_EQ(c.caption, dialogCaption(dialog)) << c.language << " " << c.id;
    }

    ResourceLanguageScope japanese(1041);
    try {
        loadDialogTemplate(302);
        FAIL() << "found a dialog that is not there";
    } catch (const TdsError<SysError>& e) {
        EXPECT_NE(std::string::npos,
                  std::string(e.what()).find("cannot find resource (name='#302', type='#5')"))
            << e.what();
    }
}

// A dialog procedure has the Windows calling convention, which a lambda cannot
// take on 32-bit Windows.
INT_PTR CALLBACK IgnoringDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// A dialog made from the loaded template shows its texts in the resource language.
TEST(LoadDialogTemplate, MakesADialogWithTheTranslatedTexts) {
    ResourceLanguageScope japanese(1041);
    HWND dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), loadDialogTemplate(300),
                                             nullptr, IgnoringDialogProc, 0);
    ASSERT_NE(nullptr, dialog) << GetLastError();
    wchar_t text[64] = {};
    GetDlgItemTextW(dialog, 1000, text, 64);
    EXPECT_STREQ(L"\x30D5\x30A9\x30EB\x30C0\x30FC", text);
    DestroyWindow(dialog);
}
