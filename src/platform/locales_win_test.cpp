#include "foundation/win.h"

#include "platform/locales.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/log_tail.h"

TEST(LocaleOnWindows, PreferredLanguagesFromWindows) {
    testsupport::LogTail log;
    const std::vector<LangId> languages = Locale::preferredLanguages();
    // This record proves that the system function was used and not XP's substitute list.
    EXPECT_NE(std::string::npos, log.text().find("PreferredUILanguages: Vista+")) << log.text();
    // Asserted because front() below needs an element.
    ASSERT_FALSE(languages.empty());
    // A fresh Wine prefix prefers "en-US" (0409).
    EXPECT_EQ(1033, languages.front());
    EXPECT_EQ(Locale::fromPreferredList(languages), Locale::getPreferred());
    EXPECT_EQ("en", Locale::getPreferred().getName());
}

namespace {

// What the stand-in for GetThreadPreferredUILanguages answers.
struct LanguagesAnswer {
    // Fails the first call, the one with a null buffer; valuesFail fails the second.
    bool sizeFails;
    bool valuesFail;
    std::wstring list;  // with its NULs
};
const LanguagesAnswer* gAnswer = nullptr;

int __stdcall answerLanguages(unsigned long, unsigned long* count, wchar_t* buffer,
                              unsigned long* size) {
    const bool fails = buffer == nullptr ? gAnswer->sizeFails : gAnswer->valuesFail;
    if (fails) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (buffer != nullptr) {
        // Copies no more than the caller's capacity. copy adds no ending NUL, so the list has to
        // bring its own.
        gAnswer->list.copy(buffer, std::min<size_t>(*size, gAnswer->list.size()));
    }
    *count = 1;
    *size = static_cast<unsigned long>(gAnswer->list.size());
    return TRUE;
}

class StandInLanguages {
  public:
    explicit StandInLanguages(const LanguagesAnswer& answer) {
        gAnswer = &answer;
        setThreadPreferredUILanguagesForTesting(answerLanguages);
    }
    ~StandInLanguages() {
        // Taken out before gAnswer becomes null, because answerLanguages reads through that
        // pointer.
        setThreadPreferredUILanguagesForTesting(nullptr);
        gAnswer = nullptr;
    }
};

}  // namespace

TEST(LocaleOnWindows, LanguagesWindowsCannotTellGiveEnglishWithAWarning) {
    const struct {
        const char* what;
        LanguagesAnswer answer;
        const char* reason;  // in the WARNING record
    } cases[] = {
        {"size call fails", {true, false, L""}, "(detect size) failed"},
        {"values call fails", {false, true, std::wstring(L"0407\0\0", 6)}, "(get values) failed"},
        {"entry is no number", {false, false, std::wstring(L"de-DE\0\0", 7)}, "Cannot get langID"},
        {"entry too wide", {false, false, std::wstring(L"10407\0\0", 7)}, "Cannot get langID"},
    };
    for (const auto& c : cases) {
        // Lives for one round of the loop, so each case starts with its own answer.
        StandInLanguages standIn(c.answer);
        testsupport::LogTail log;
        EXPECT_ANY_THROW(Locale::preferredLanguages()) << c.what;
        // Starts as ja, so that "en" below can come only from getPreferred.
        Locale chosen = Locale::fromLangId(1041);
        ASSERT_NO_THROW(chosen = Locale::getPreferred()) << c.what;
        EXPECT_EQ("en", chosen.getName()) << c.what;
        // preferredLanguages failed above as well, yet one record is expected: the warning belongs
        // to getPreferred.
        EXPECT_EQ(1, log.count("WARNING")) << c.what << log.text();
        EXPECT_TRUE(log.has("WARNING: The preferred UI languages are unknown, English is used: "))
            << c.what << log.text();
        EXPECT_TRUE(log.has(c.reason)) << c.what << log.text();
    }
}

TEST(LocaleOnWindows, LanguagesWindowsTellsChooseTheLocaleWithoutWarning) {
    const LanguagesAnswer german = {false, false,
                                    std::wstring(L"0407\0"
                                                 L"0007\0\0",
                                                 11)};
    StandInLanguages standIn(german);
    testsupport::LogTail log;
    // 0x0407 is 1031, which selects nothing; 0x0007 then selects de.
    EXPECT_EQ((std::vector<LangId>{0x0407, 0x0007}), Locale::preferredLanguages());
    EXPECT_EQ("de", Locale::getPreferred().getName());
    EXPECT_EQ(0, log.count("WARNING")) << log.text();
}
