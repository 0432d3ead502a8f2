/*
 * Maps Windows language identifiers to entries of a fixed table of UI locales. There are two kinds
 * of lookup: by an entry's own identifier, which throws when nothing fits, and by the identifiers
 * that select an entry, which reports false. Both run enumerate with a LocaleMatcher that keeps
 * the first hit and stops. fromPreferredList applies the second lookup to an ordered list, and the
 * two list builders produce such lists from Windows' text or from XP's single languages.
 */
#include "platform/locales.h"

#include <charconv>
#include <stdexcept>

#include "foundation/tds_error.h"
#include "foundation/tstrings.h"

namespace {

// langId names the entry itself, while matchIds select it, and the two may differ: de is 1031 but
// is selected by 7 alone. An entry with four matchIds, such as zh_TW, has no ending 0.
struct LocaleEntry {
    LangId langId;
    const char* name;
    const char* alias;
    LangId matchIds[4];  // 0 ends the list early
};

// Fixed order: an identifier that two entries match selects the first.
const LocaleEntry kLocales[] = {
    {1033, "en", nullptr, {9}},  {2052, "zh_CN", "zh", {2052, 4100, 4}},
    {1041, "ja", nullptr, {17}}, {1028, "zh_TW", nullptr, {1028, 3076, 5124, 31748}},
    {1031, "de", nullptr, {7}},  {1034, "es", nullptr, {10}},
    {1036, "fr", nullptr, {12}}, {1040, "it", nullptr, {16}},
    {1042, "ko", nullptr, {18}}, {1046, "pt_BR", nullptr, {1046}},
    {1053, "sv", nullptr, {29}},
};
const size_t kLocaleCount = sizeof kLocales / sizeof kLocales[0];
const LangId kEnglishUnitedStates = 1033;
// The low ten bits of a LANGID are its primary language: 1031 & 0x3FF = 7.
const LangId kPrimaryLanguageMask = 0x3FF;

// Remembers the first entry that passes `test` and stops there.
template <class Test>
class LocaleMatcher : public Locale::LocaleObserver {
  public:
    explicit LocaleMatcher(Test test) : test_(test) {}

    bool onLocale(const Locale& locale) override {
        if (test_(locale)) {
            found_.assign(1, locale);
            return false;
        }
        return true;
    }
    bool found() const { return !found_.empty(); }
    // Call only when found() is true; the vector is empty otherwise.
    const Locale& locale() const { return found_.front(); }

  private:
    Test test_;
    std::vector<Locale> found_;  // Locale has no empty value
};

// Deduces the type of the test, since a lambda's type has no name to write out.
template <class Test>
LocaleMatcher<Test> makeMatcher(Test test) {
    return LocaleMatcher<Test>(test);
}

}  // namespace

void Locale::enumerate(LocaleObserver& observer) {
    for (size_t i = 0; i < kLocaleCount; ++i) {
        if (!observer.onLocale(Locale(i))) {
            return;
        }
    }
}

Locale Locale::fromLangId(LangId langId) {
    auto matcher =
        makeMatcher([langId](const Locale& locale) { return locale.getLangId() == langId; });
    enumerate(matcher);
    if (!matcher.found()) {
        TDS_THROW(std::runtime_error("unsupported locale langId: " + tstrings::toString(langId)));
    }
    return matcher.locale();
}

bool Locale::isSupported(LangId langId, Locale& locale) {
    auto matcher = makeMatcher([langId](const Locale& candidate) {
        for (LangId id : kLocales[candidate.index_].matchIds) {
            // The unused places of a short list are 0, so stopping here also keeps langId 0 from
            // selecting an entry.
            if (id == 0) {
                break;
            }
            if (id == langId) {
                return true;
            }
        }
        return false;
    });
    enumerate(matcher);
    // `locale` is written only on a hit; fromPreferredList relies on this to keep its default.
    if (matcher.found()) {
        locale = matcher.locale();
    }
    return matcher.found();
}

// The order of `languages` decides before the order of the table. For {1031, 7}, 1031 selects
// nothing and 7 then selects de.
Locale Locale::fromPreferredList(const std::vector<LangId>& languages) {
    Locale locale = fromLangId(kEnglishUnitedStates);
    for (LangId langId : languages) {
        if (isSupported(langId, locale)) {
            break;
        }
    }
    return locale;
}

std::vector<LangId> Locale::languagesFromMuiList(const std::string& list) {
    // The entries end at the last two NULs (the last entry's and the list's).
    std::string entries = list;
    // Removes two NULs at most, so that a surplus empty entry stays visible and is refused below.
    for (int i = 0; i < 2 && !entries.empty() && entries.back() == '\0'; ++i) {
        entries.pop_back();
    }
    std::vector<std::string> pieces;
    tstrings::split(entries, std::string(1, '\0'), pieces);
    std::vector<LangId> languages;
    for (const std::string& piece : pieces) {
        // Hexadecimal digits only, the whole entry, within a LangId.
        LangId langId = 0;
        const char* end = piece.data() + piece.size();
        // from_chars accepts no sign, blank or "0x" here. "04g7" stops at the g, short of `end`,
        // and "10000" is out of range for 16 bits.
        const std::from_chars_result read = std::from_chars(piece.data(), end, langId, 16);
        if (piece.empty() || read.ec != std::errc() || read.ptr != end) {
            TDS_THROW(std::runtime_error("Cannot get langID: " + piece));
        }
        languages.push_back(langId);
    }
    return languages;
}

std::vector<LangId> Locale::xpFallbackLanguages(LangId threadLanguage, LangId userUiLanguage,
                                                LangId systemUiLanguage) {
    std::vector<LangId> languages;
    for (LangId langId : {threadLanguage, userUiLanguage, systemUiLanguage, kEnglishUnitedStates}) {
        languages.push_back(langId);
        // The full identifier has to come before its primary language: 1028 selects zh_TW, but its
        // primary language 4 selects zh_CN. Duplicates stay in the list, as the first match
        // decides.
        const LangId primary = static_cast<LangId>(langId & kPrimaryLanguageMask);
        if (primary != langId) {
            languages.push_back(primary);
        }
    }
    return languages;
}

LangId Locale::getLangId() const { return kLocales[index_].langId; }

std::string Locale::getName() const { return kLocales[index_].name; }

std::string Locale::getTag() const {
    const LocaleEntry& entry = kLocales[index_];
    return entry.alias != nullptr ? entry.alias : entry.name;
}
