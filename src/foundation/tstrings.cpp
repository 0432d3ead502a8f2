/*
 * Formatting, splitting, replacing, trimming and number conversion on std::string. Both formatting
 * entry points end in vformat, which retries with a larger buffer until the text fits. The other
 * helpers leave their input untouched and return or append new strings.
 */
#include "foundation/tstrings.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "foundation/tds_error.h"

namespace {

const size_t kFormatGrowth = 256;

// Prints at most `size` characters including the terminator; -1 when the text
// did not fit.
int truncatingPrint(char* buffer, size_t size, const char* fmt, va_list args) {
#if defined(_WIN32)
    return vsnprintf_s(buffer, size, _TRUNCATE, fmt, args);
#else
    const int n = std::vsnprintf(buffer, size, fmt, args);
    // vsnprintf returns the full length without the terminator, so with a size of 256 a result of
    // 255 fits and 256 does not; this maps it to the -1 that _TRUNCATE gives.
    return (n < 0 || static_cast<size_t>(n) >= size) ? -1 : n;
#endif
}

}  // namespace

namespace tstrings {

std::string vformat(const char* fmt, va_list args) {
    if (fmt == nullptr) {
        TDS_THROW(std::invalid_argument("Destination buffer can't be NULL"));
    }
    std::string buffer;
    for (;;) {
        buffer.resize(buffer.size() + kFormatGrowth);
        va_list attempt;
        // Printing uses up a va_list, so each attempt needs its own copy of `args`.
        va_copy(attempt, args);
        const int n = truncatingPrint(&buffer[0], buffer.size(), fmt, attempt);
        va_end(attempt);
        if (n != -1) {
            // Drops the terminator and the spare room: 300 characters fail at 256, fit at 512 and
            // are cut back to 300.
            buffer.resize(static_cast<size_t>(n));
            return buffer;
        }
    }
}

std::string format(const char* fmt, ...) {
    if (fmt == nullptr) {
        TDS_THROW(std::invalid_argument("Destination buffer can't be NULL"));
    }
    va_list args;
    va_start(args, fmt);
    // va_end must run in the function that called va_start, also when vformat throws.
    try {
        std::string text = vformat(fmt, args);
        va_end(args);
        return text;
    } catch (...) {
        va_end(args);
        throw;
    }
}

void split(const std::string& source, const std::string& delimiter,
           std::vector<std::string>& list) {
    if (source.empty() || delimiter.empty()) {
        return;
    }
    size_t begin = 0;
    for (size_t pos = source.find(delimiter); pos != std::string::npos;
         pos = source.find(delimiter, begin)) {
        list.push_back(source.substr(begin, pos - begin));
        begin = pos + delimiter.size();
    }
    // The piece after the last delimiter is added even when empty; a source without the delimiter
    // comes back as one piece.
    list.push_back(source.substr(begin));
}

std::string replaceAll(const std::string& source, const std::string& what,
                       const std::string& with) {
    // An empty search text matches at every position, so the loop below would never end.
    if (what.empty()) {
        return source;
    }
    std::string result = source;
    // Continues behind the inserted text, so replacing "a" with "aa" ends.
    for (size_t pos = result.find(what); pos != std::string::npos;
         pos = result.find(what, pos + with.size())) {
        result.replace(pos, what.size(), with);
    }
    return result;
}

std::string trim(const std::string& source, const std::string& chars) {
    const size_t first = source.find_first_not_of(chars);
    // Empty, or made up of `chars` alone; past this point the search for the last character must
    // succeed.
    if (first == std::string::npos) {
        return std::string();
    }
    const size_t last = source.find_last_not_of(chars);
    return source.substr(first, last - first + 1);
}

std::string toLower(const std::string& text) {
    std::string result = text;
    for (char& c : result) {
        // The cast matters because std::tolower is undefined for negative values other than EOF,
        // which bytes above 127 give where char is signed.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return result;
}

bool equals(const std::string& a, const std::string& b, int mode) {
    // Every other mode value compares exactly.
    if (mode == CompareIgnoreCase) {
        return toLower(a) == toLower(b);
    }
    return a == b;
}

namespace {

template <class Integer>
std::string decimal(Integer value) {
    char buffer[24];  // 20 digits and a sign
    // to_chars writes no terminator, so the length comes from end.ptr; its error code needs no
    // check because the buffer holds the longest 64-bit value.
    const std::to_chars_result end = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end.ptr);
}

}  // namespace

std::string toString(long long value) { return decimal(value); }

std::string toString(unsigned long long value) { return decimal(value); }

}  // namespace tstrings
