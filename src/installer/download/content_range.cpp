/*
 * Reads the header from left to right with one shared position that readNumber and expect move
 * forward. For "bytes 500-999/1234" it yields 500, 999 and 1234.
 */
#include "installer/download/content_range.h"

#include <cctype>

namespace {

// Decimal digits from `at`; false when there is none or the value passes 2^62.
bool readNumber(const std::string& text, size_t& at, long long& value) {
    const size_t start = at;
    long long result = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        // Checked before multiplying: a result that passes is at most 461168601842738790, so ten
        // times it plus 9 still fits in long long.
        if (result > (1LL << 62) / 10) return false;
        result = result * 10 + (text[at] - '0');
    }
    value = result;
    return at > start;
}

bool expect(const std::string& text, size_t& at, char c) {
    if (at >= text.size() || text[at] != c) return false;
    ++at;
    return true;
}

}  // namespace

bool ContentRange::parse(const std::string& text) {
    size_t at = text.find_first_not_of(' ');
    if (at == std::string::npos || text.compare(at, 5, "bytes") != 0) return false;
    at += 5;
    if (at >= text.size() || text[at] != ' ') return false;
    at = text.find_first_not_of(' ', at);
    long long a = 0;
    long long b = 0;
    long long t = -1;
    if (at == std::string::npos || !readNumber(text, at, a) || !expect(text, at, '-') ||
        !readNumber(text, at, b) || !expect(text, at, '/')) {
        return false;
    }
    // A failed expect does not move the position, so the number is read from the same character;
    // "*" leaves t at -1.
    if (!expect(text, at, '*') && !readNumber(text, at, t)) return false;
    if (text.find_first_not_of(' ', at) != std::string::npos) return false;
    if (a > b || (t >= 0 && b >= t)) return false;
    // Assigned only after every check, so a rejected text changes nothing.
    first = a;
    last = b;
    total = t;
    return true;
}
