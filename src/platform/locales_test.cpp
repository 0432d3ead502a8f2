/*
 * Tests the choice of a UI locale from plain numbers and strings, without asking Windows. The
 * cases go from single table entries, through the identifiers that select them, to whole
 * preference lists. The two list builders are checked for their exact output, and some of their
 * lists are then passed to fromPreferredList to see which locale results.
 */
#include "platform/locales.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

std::string uiLocaleOf(const std::vector<LangId>& languages) {
    return Locale::fromPreferredList(languages).getName();
}

}  // namespace

// Repeats the table's identifiers and names by hand, so an accidental change to an entry shows up
// here. Only zh_CN has a tag that differs from its name.
TEST(Locale, TableEntriesByTheirOwnLangId) {
    const struct {
        LangId langId;
        const char* name;
        const char* tag;
    } table[] = {{1033, "en", "en"},       {2052, "zh_CN", "zh"}, {1041, "ja", "ja"},
                 {1028, "zh_TW", "zh_TW"}, {1031, "de", "de"},    {1034, "es", "es"},
                 {1036, "fr", "fr"},       {1040, "it", "it"},    {1042, "ko", "ko"},
                 {1046, "pt_BR", "pt_BR"}, {1053, "sv", "sv"}};
    for (const auto& entry : table) {
        const Locale locale = Locale::fromLangId(entry.langId);
        EXPECT_EQ(entry.langId, locale.getLangId());
        EXPECT_EQ(entry.name, locale.getName());
        EXPECT_EQ(entry.tag, locale.getTag());
    }
    EXPECT_EQ(Locale::fromLangId(1046), Locale::fromLangId(1046));
    EXPECT_NE(Locale::fromLangId(1046), Locale::fromLangId(1053));
}

// fromLangId compares with the entry's own langId, never with what selects it.
TEST(Locale, FromLangIdRejectsOtherIdentifiers) {
    // 7, 9 and 4100 do select entries through isSupported but are no entry's own langId. 3082
    // shares its primary language, 10, with es (1034) and is still refused.
    for (LangId langId : {LangId(7), LangId(9), LangId(4100), LangId(0), LangId(3082)}) {
        try {
            Locale::fromLangId(langId);
            FAIL() << langId << " accepted";
        } catch (const std::runtime_error& e) {
            const std::string text = e.what();
            const std::string tail = "unsupported locale langId: " + std::to_string(langId);
            // Compares only the end of the message, because the throw puts other text before it.
            // The min keeps the start position within a message shorter than `tail`, where substr
            // would throw.
            EXPECT_EQ(tail, text.substr(text.size() - std::min(text.size(), tail.size()))) << text;
            EXPECT_NE(std::string::npos, text.find("Locale::fromLangId")) << text;
        }
    }
}

TEST(Locale, PreferredLanguageSelectsTheFirstMatchingEntry) {
    const struct {
        LangId langId;
        const char* name;  // null: not supported
    } cases[] = {
        {9, "en"},       {7, "de"},       {1031, nullptr},  // de matches the neutral German only
        {4, "zh_CN"},    {2052, "zh_CN"}, {4100, "zh_CN"},  // Singapore
        {3076, "zh_TW"}, {5124, "zh_TW"}, {31748, "zh_TW"},  {1028, "zh_TW"},
        {1046, "pt_BR"}, {22, nullptr},   {2070, nullptr},  // Portuguese and Portugal's are not
        {29, "sv"},      {0, nullptr},    {0xFFFF, nullptr},
    };
    for (const auto& c : cases) {
        // Starts from ko, which no case selects, so finding ko afterwards proves that the call
        // left `locale` alone.
        Locale locale = Locale::fromLangId(1042);
        const bool supported = Locale::isSupported(c.langId, locale);
        EXPECT_EQ(c.name != nullptr, supported) << c.langId;
        EXPECT_EQ(c.name != nullptr ? c.name : "ko", locale.getName())
            << c.langId << " (untouched when not supported)";
    }
}

TEST(Locale, UiLocaleFromTheListInOrder) {
    EXPECT_EQ("en", uiLocaleOf({}));
    EXPECT_EQ("en", uiLocaleOf({1031}));  // Windows' list is taken as it comes
    // 1031 selects nothing; the neutral 7 after it selects de.
    EXPECT_EQ("de", uiLocaleOf({1031, 7}));
    EXPECT_EQ("en", uiLocaleOf({0x0419, 0x0019}));  // Russian only
    // 17 stands before 9 in the list, so ja wins although en comes first in the table.
    EXPECT_EQ("ja", uiLocaleOf({0x0419, 17, 9}));
    EXPECT_EQ("zh_TW", uiLocaleOf({3076}));
}

TEST(Locale, MuiListIsReadAsWindowsWritesIt) {
    using L = std::vector<LangId>;
    // The length is given because construction from a bare literal would stop at the first NUL:
    // two entries of 5 characters and a last one of 6 make 16. The literal is split after each \0
    // because digits that follow directly would be read as part of the octal escape.
    EXPECT_EQ((L{0x0407, 0x0007, 0x0409}), Locale::languagesFromMuiList(std::string("0407\0"
                                                                                    "0007\0"
                                                                                    "0409\0\0",
                                                                                    16)));
    // Upper-case digits are read too: 7C04 is 31748, one of the identifiers of zh_TW.
    EXPECT_EQ((L{0x7C04}), Locale::languagesFromMuiList(std::string("7C04\0\0", 6)));
    // An empty list gives no languages and no error, with or without its NULs.
    EXPECT_EQ(L{}, Locale::languagesFromMuiList(std::string("\0\0", 2)));
    EXPECT_EQ(L{}, Locale::languagesFromMuiList(""));
    EXPECT_EQ("de", Locale::fromPreferredList(Locale::languagesFromMuiList(std::string("0407\0"
                                                                                       "0007\0\0",
                                                                                       11)))
                        .getName());

    // In turn: a character that is no hexadecimal digit, an empty entry between two good ones, a
    // number of 17 bits, and a language name instead of an identifier.
    for (const std::string& bad : {std::string("04g7\0\0", 6),
                                   std::string("0409\0\0"
                                               "0407\0\0",
                                               12),
                                   std::string("10000\0\0", 7), std::string("en-US\0\0", 7)}) {
        try {
            Locale::languagesFromMuiList(bad);
            FAIL() << "accepted " << bad;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string::npos, std::string(e.what()).find("Cannot get langID: "))
                << e.what();
        }
    }
}

TEST(Locale, XpFallbackList) {
    using L = std::vector<LangId>;
    const L german = Locale::xpFallbackLanguages(1031, 1033, 1033);
    // Each language is followed by its primary one, repeats included: 1031 by 7, then 1033 by 9
    // three times. The 7 is the first that selects an entry, hence de.
    EXPECT_EQ((L{1031, 7, 1033, 9, 1033, 9, 1033, 9}), german);
    EXPECT_EQ("de", Locale::fromPreferredList(german).getName());

    const L chinese = Locale::xpFallbackLanguages(2052, 2052, 2052);
    // Here 2052 itself already selects zh_CN, before its primary language 4 is reached.
    EXPECT_EQ((L{2052, 4, 2052, 4, 2052, 4, 1033, 9}), chinese);
    EXPECT_EQ("zh_CN", Locale::fromPreferredList(chinese).getName());

    // A neutral language has no separate primary entry.
    EXPECT_EQ((L{7, 1046, 22, 1033, 9, 1033, 9}), Locale::xpFallbackLanguages(7, 1046, 1033));
}
