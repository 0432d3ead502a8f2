/*
 * Converts text between UTF-16, UTF-8 and Windows code pages. A conversion calls Windows twice,
 * first to learn the length and then to fill a buffer of that size, so both calls must get the
 * same text, flags and code page. toUtf8 and toUtf16 throw if the second call returns another
 * length, while a first reply of 0 gives an empty string. utf8ToAnsi chains two of the conversions
 * through UTF-16.
 */
#include <stdexcept>

#include "foundation/tds_error.h"
#include "foundation/tstrings.h"
#include "foundation/win.h"

namespace tstrings {

std::string toUtf8(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    if (n < 0) {
        TDS_THROW(std::runtime_error("Unexpected reply from WideCharToMultiByte()"));
    }
    if (n == 0) {
        return std::string();
    }
    std::string result(static_cast<size_t>(n), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &result[0], n,
                            nullptr, nullptr) != n) {
        TDS_THROW(std::runtime_error("Unexpected reply from WideCharToMultiByte()"));
    }
    return result;
}

std::wstring toUtf16(const std::string& text) {
    // With this flag malformed UTF-8 makes the call return 0 instead of substituting characters,
    // so the caller gets an empty string and no exception.
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                      static_cast<int>(text.size()), nullptr, 0);
    if (n < 0) {
        TDS_THROW(std::runtime_error("Unexpected reply from MultiByteToWideChar()"));
    }
    if (n == 0) {
        return std::wstring();
    }
    std::wstring result(static_cast<size_t>(n), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                            static_cast<int>(text.size()), &result[0], n) != n) {
        TDS_THROW(std::runtime_error("Unexpected reply from MultiByteToWideChar()"));
    }
    return result;
}

std::string toAnsi(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    if (n <= 0) {
        return std::string();
    }
    std::string result(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &result[0], n,
                        nullptr, nullptr);
    return result;
}

std::string utf8ToAnsi(const std::string& text) { return toAnsi(toUtf16(text)); }

std::wstring fromAnsi(const std::string& text, unsigned codePage) {
    // Length -1 means up to the terminator, which n then counts: "abc" gives 4, and the resize
    // below drops the last one to leave 3.
    const int n = MultiByteToWideChar(codePage, 0, text.c_str(), -1, nullptr, 0);
    if (n <= 1) return std::wstring();
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, text.c_str(), -1, &wide[0], n);
    wide.resize(static_cast<size_t>(n) - 1);
    return wide;
}

}  // namespace tstrings
