#include "platform/locales.h"

#include <gtest/gtest.h>

#include "support/log_tail.h"

TEST(LocaleOnWindows, PreferredLanguagesFromWindows) {
    testsupport::LogTail log;
    const std::vector<LangId> languages = Locale::preferredLanguages();
    EXPECT_NE(std::string::npos, log.text().find("PreferredUILanguages: Vista+")) << log.text();
    ASSERT_FALSE(languages.empty());
    // A fresh Wine prefix prefers "en-US" (0409).
    EXPECT_EQ(1033, languages.front());
    EXPECT_EQ(Locale::fromPreferredList(languages), Locale::getPreferred());
    EXPECT_EQ("en", Locale::getPreferred().getName());
}
