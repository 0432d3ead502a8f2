/*
 * Asks Windows for the user's preferred UI languages and picks the program's locale from them.
 * preferredLanguages calls the system function, or builds XP's substitute list where that function
 * does not exist, and lets failures out as exceptions. getPreferred turns such an exception into a
 * warning and English. Tests can put their own function in place of the system's through one
 * process-wide pointer.
 */
#include "foundation/win.h"

#include "platform/locales.h"

#include <type_traits>

#include "foundation/logger.h"
#include "foundation/sys_error.h"
#include "foundation/tds_error.h"
#include "foundation/tstrings.h"
#include "platform/dll_win.h"

namespace {

typedef BOOL WINAPI GetThreadPreferredUILanguagesFn(DWORD, PULONG, PZZWSTR, PULONG);

// MUI_LANGUAGE_ID | MUI_MERGE_SYSTEM_FALLBACK | MUI_MERGE_USER_FALLBACK
const DWORD kPreferredLanguageFlags = 0x04 | 0x10 | 0x20;

// Null selects the system's function. No lock guards it, so change it only while no other thread
// asks for languages.
ThreadPreferredUILanguagesFunction gPreferredLanguagesForTesting = nullptr;
static_assert(
    std::is_same<GetThreadPreferredUILanguagesFn*, ThreadPreferredUILanguagesFunction>::value,
    "the test stand-in has the system function's type");

[[noreturn]] void throwLanguageError(const void* function, const char* message) {
    // Read first, before another call can overwrite it; callers must come here directly after the
    // failed call.
    const DWORD code = GetLastError();
    TDS_THROW(SysError(function, message, code, "System error"));
}

}  // namespace

std::vector<LangId> Locale::preferredLanguages() {
    // Windows Vista and later; XP has only its single UI languages.
    DllFunction<GetThreadPreferredUILanguagesFn> getLanguages(systemDll("kernel32"),
                                                              "GetThreadPreferredUILanguages");
    if (gPreferredLanguagesForTesting == nullptr && !getLanguages.available()) {
        LOG_INFO("PreferredUILanguages: XP fallback");
        // The low 16 bits of a locale identifier are its language identifier.
        return xpFallbackLanguages(static_cast<LangId>(GetThreadLocale() & 0xFFFF),
                                   GetUserDefaultUILanguage(), GetSystemDefaultUILanguage());
    }
    LOG_INFO("PreferredUILanguages: Vista+");
    GetThreadPreferredUILanguagesFn* function =
        gPreferredLanguagesForTesting != nullptr ? gPreferredLanguagesForTesting : getLanguages;
    ULONG count = 0;
    ULONG size = 0;
    // With a null buffer and a size of 0, the call only reports how many characters the list
    // needs, NULs included.
    if (!function(kPreferredLanguageFlags, &count, nullptr, &size)) {
        throwLanguageError(reinterpret_cast<const void*>(function),
                           "GetThreadPreferredUILanguages (detect size) failed");
    }
    if (size == 0) {
        return std::vector<LangId>();
    }
    std::wstring buffer(size, L'\0');
    // `size` goes in as the buffer's capacity and comes back as the length written.
    if (!function(kPreferredLanguageFlags, &count, &buffer[0], &size)) {
        throwLanguageError(reinterpret_cast<const void*>(function),
                           "GetThreadPreferredUILanguages (get values) failed");
    }
    // Cuts off what the second call did not fill; leftover NULs would be read as empty entries and
    // refused.
    buffer.resize(size);
    return languagesFromMuiList(tstrings::toUtf8(buffer));
}

Locale Locale::getPreferred() {
    try {
        return fromPreferredList(preferredLanguages());
    } catch (const std::exception& e) {
        LOG_WARNING("The preferred UI languages are unknown, English is used: " << e.what());
    }
    // An empty list yields the default, en.
    return fromPreferredList(std::vector<LangId>());
}

void setThreadPreferredUILanguagesForTesting(ThreadPreferredUILanguagesFunction function) {
    gPreferredLanguagesForTesting = function;
}
