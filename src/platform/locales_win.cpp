#include "foundation/win.h"

#include "platform/locales.h"

#include "foundation/logger.h"
#include "foundation/sys_error.h"
#include "foundation/tds_error.h"
#include "foundation/tstrings.h"
#include "platform/dll_win.h"

namespace {

typedef BOOL WINAPI GetThreadPreferredUILanguagesFn(DWORD, PULONG, PZZWSTR, PULONG);

// MUI_LANGUAGE_ID | MUI_MERGE_SYSTEM_FALLBACK | MUI_MERGE_USER_FALLBACK
const DWORD kPreferredLanguageFlags = 0x04 | 0x10 | 0x20;

[[noreturn]] void throwLanguageError(const void* function, const char* message) {
    const DWORD code = GetLastError();
    TDS_THROW(SysError(function, message, code, "System error"));
}

}  // namespace

std::vector<LangId> Locale::preferredLanguages() {
    // Windows Vista and later; XP has only its single UI languages.
    DllFunction<GetThreadPreferredUILanguagesFn> getLanguages(systemDll("kernel32"),
                                                              "GetThreadPreferredUILanguages");
    if (!getLanguages.available()) {
        LOG_INFO("PreferredUILanguages: XP fallback");
        return xpFallbackLanguages(static_cast<LangId>(GetThreadLocale() & 0xFFFF),
                                   GetUserDefaultUILanguage(), GetSystemDefaultUILanguage());
    }
    LOG_INFO("PreferredUILanguages: Vista+");
    GetThreadPreferredUILanguagesFn* function = getLanguages;
    ULONG count = 0;
    ULONG size = 0;
    if (!function(kPreferredLanguageFlags, &count, nullptr, &size)) {
        throwLanguageError(reinterpret_cast<const void*>(function),
                           "GetThreadPreferredUILanguages (detect size) failed");
    }
    if (size == 0) {
        return std::vector<LangId>();
    }
    std::wstring buffer(size, L'\0');
    if (!function(kPreferredLanguageFlags, &count, &buffer[0], &size)) {
        throwLanguageError(reinterpret_cast<const void*>(function),
                           "GetThreadPreferredUILanguages (get values) failed");
    }
    buffer.resize(size);
    return languagesFromMuiList(tstrings::toUtf8(buffer));
}

Locale Locale::getPreferred() { return fromPreferredList(preferredLanguages()); }
