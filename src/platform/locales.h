// The eleven UI languages of the installer and the choice among them. A Locale
// designates one entry of a fixed table; it is a small value, and two Locales
// are equal when they designate the same entry.
#pragma once

#include <string>
#include <vector>

typedef unsigned short LangId;  // a Windows LANGID

class Locale {
  public:
    // Visits table entries in order; returns whether the enumeration goes on.
    class LocaleObserver {
      public:
        virtual ~LocaleObserver() {}
        virtual bool onLocale(const Locale& locale) = 0;
    };

    // The entry whose own langId is `langId`; throws TdsError<std::runtime_error>
    // "unsupported locale langId: <langId>".
    static Locale fromLangId(LangId langId);
    // The first entry (in table order) that a preferred UI language `langId`
    // selects; false when none does.
    static bool isSupported(LangId langId, Locale& locale);
    // The first supported entry of `languages`, or en.
    static Locale fromPreferredList(const std::vector<LangId>& languages);

    // The list GetThreadPreferredUILanguages writes with MUI_LANGUAGE_ID, as
    // UTF-8 with its NULs: hexadecimal entries, each ended by NUL, and a final
    // NUL. Throws TdsError<std::runtime_error> "Cannot get langID: <entry>" for
    // an entry that is not a 16-bit hexadecimal number.
    static std::vector<LangId> languagesFromMuiList(const std::string& list);
    // Windows XP's substitute for that list: each of the thread locale's
    // language, the user's and the system's UI language and 1033, each followed
    // by its primary language when that differs.
    static std::vector<LangId> xpFallbackLanguages(LangId threadLanguage, LangId userUiLanguage,
                                                   LangId systemUiLanguage);

#if defined(_WIN32)
    // The user's preferred UI languages, most preferred first. Throws when
    // Windows cannot tell them or tells them in a form this cannot read.
    static std::vector<LangId> preferredLanguages();
    // The program's UI locale; en, with a WARNING record, when the preferred
    // languages cannot be had, so the run goes on in English as its pages do.
    static Locale getPreferred();
#endif

    LangId getLangId() const;
    std::string getName() const;
    // The alias where the entry has one ("zh" for zh_CN), else the name.
    std::string getTag() const;

    bool operator==(const Locale& other) const { return index_ == other.index_; }
    bool operator!=(const Locale& other) const { return index_ != other.index_; }

  private:
    explicit Locale(size_t index) : index_(index) {}
    static void enumerate(LocaleObserver& observer);

    size_t index_;
};

#if defined(_WIN32)
// Stands in for the system's GetThreadPreferredUILanguages in tests; null
// restores the system's.
typedef int(__stdcall* ThreadPreferredUILanguagesFunction)(unsigned long flags,
                                                           unsigned long* count, wchar_t* buffer,
                                                           unsigned long* size);
void setThreadPreferredUILanguagesForTesting(ThreadPreferredUILanguagesFunction function);
#endif
