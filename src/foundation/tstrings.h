// Small string helpers used everywhere: printf-style formatting into a growing
// string, conversions between UTF-16, UTF-8 and the ANSI code page, and plain
// text helpers. Narrow strings from wide Windows texts meant for messages hold
// UTF-8; narrow strings handed to "A" functions hold ANSI text.
#pragma once

#include <cstdarg>
#include <string>
#include <type_traits>
#include <vector>

#if defined(_WIN32)
#define TDS_PRINTF_FORMAT(fmt, args) __attribute__((format(ms_printf, fmt, args)))
#else
#define TDS_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#endif

namespace tstrings {

// printf into a buffer grown by 256 characters until the whole text fits.
// A null format throws TdsError<std::invalid_argument>.
std::string format(const char* fmt, ...) TDS_PRINTF_FORMAT(1, 2);
std::string vformat(const char* fmt, va_list args);

#if defined(_WIN32)
// Wide to UTF-8; throws TdsError<std::runtime_error> only on an inconsistent reply from Windows.
std::string toUtf8(const std::wstring& text);
// UTF-8 to wide; input that is not valid UTF-8 gives an empty string.
std::wstring toUtf16(const std::string& text);
// Wide to the ANSI code page; never throws, empty on failure.
std::string toAnsi(const std::wstring& text);
std::string utf8ToAnsi(const std::string& text);
// ANSI code page to wide, up to the first NUL; never throws, empty on failure.
// `codePage` is the system's ANSI code page (CP_ACP, 0) unless the caller
// names another, such as the thread's (CP_THREAD_ACP).
std::wstring fromAnsi(const std::string& text, unsigned codePage = 0);
#endif

// Appends the pieces of `source` between occurrences of `delimiter` to `list`;
// an empty source or delimiter appends nothing. "a,,b," gives a, "", b, "".
void split(const std::string& source, const std::string& delimiter, std::vector<std::string>& list);

// Replaces every occurrence; replaced text is never searched again.
std::string replaceAll(const std::string& source, const std::string& what, const std::string& with);

// Removes leading and trailing characters that are in `chars` (callers pass " \t").
std::string trim(const std::string& source, const std::string& chars);

// Only A to Z change (the "C" locale).
std::string toLower(const std::string& text);

enum CompareMode { CompareExact = 0, CompareIgnoreCase = 1 };
bool equals(const std::string& a, const std::string& b, int mode);

std::string toString(long long value);
std::string toString(unsigned long long value);

template <class Integer>
std::string toString(Integer value) {
    static_assert(std::is_integral<Integer>::value, "tstrings::toString takes integers");
    if (std::is_signed<Integer>::value) {
        return toString(static_cast<long long>(value));
    }
    return toString(static_cast<unsigned long long>(value));
}

}  // namespace tstrings
