/*
 * Checks the byte structure of UTF-8 text and converts between UTF-8 and UTF-16. The check and the
 * decoder share one lead-byte classifier, but the check stops at the shape of a sequence, while
 * the decoder also refuses values that are no Unicode scalar. Both converters build a local string
 * and swap it into the caller's after the last character, so a failure leaves the output as it
 * was.
 */
#include "settings/utf8.h"

namespace settings_impl {

namespace {

// Number of continuation bytes a lead byte announces, or -1 for a byte that
// cannot start a sequence.
int continuationCount(unsigned char b) {
    // Each mask keeps the marker bits and the zero that ends them, so at most one test matches:
    // 0xE2 & 0xF0 is 0xE0, giving 2. Bytes 0x80 to 0xBF, 0xFE and 0xFF match none.
    if (b < 0x80) return 0;
    if ((b & 0xE0) == 0xC0) return 1;
    if ((b & 0xF0) == 0xE0) return 2;
    if ((b & 0xF8) == 0xF0) return 3;
    if ((b & 0xFC) == 0xF8) return 4;
    if ((b & 0xFE) == 0xFC) return 5;
    return -1;
}

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

const char* isValidUtf8(const char* begin, const char* end) {
    const char* p = begin;
    while (p != end) {
        const int n = continuationCount(static_cast<unsigned char>(*p));
        // A sequence takes n + 1 bytes, so n bytes left are too few: for a final E2 82 both sides
        // are 2. Testing this first keeps p[i] below `end`.
        if (n < 0 || end - p <= n) {
            return p;
        }
        for (int i = 1; i <= n; ++i) {
            if (!isContinuation(static_cast<unsigned char>(p[i]))) {
                return p;
            }
        }
        p += n + 1;
    }
    return end;
}

bool isValidUtf8(const std::string& text) {
    const char* end = text.data() + text.size();
    return isValidUtf8(text.data(), end) == end;
}

bool utf8ToUtf16(const std::string& text, std::u16string& out) {
    std::u16string result;
    result.reserve(text.size());
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        const int n = continuationCount(b);
        // Refusing n > 3 also keeps n a valid index into the two tables below.
        if (n < 0 || n > 3 || size - i <= static_cast<size_t>(n)) {
            return false;
        }
        static const unsigned char kLeadMask[] = {0x7F, 0x1F, 0x0F, 0x07};
        static const char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        char32_t cp = b & kLeadMask[n];
        for (int k = 1; k <= n; ++k) {
            const unsigned char c = static_cast<unsigned char>(text[i + k]);
            if (!isContinuation(c)) {
                return false;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        // An overlong form decodes below the smallest value of its length: C0 80 gives 0, under
        // 0x80.
        if (cp < kSmallest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper ten bits 0x3D give D83D and lower ten 0x200 give
            // DE00.
            cp -= 0x10000;
            result.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            result.push_back(static_cast<char16_t>(cp));
        }
        i += n + 1;
    }
    out.swap(result);
    return true;
}

bool utf16ToUtf8(const std::u16string& text, std::string& out) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // A low surrogate met here has no partner, since the ++i below steps over paired ones.
        if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
        }
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
                return false;
            }
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (cp < 0x80) {
            result.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            result.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            result.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            result.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            result.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            result.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            result.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    out.swap(result);
    return true;
}

}  // namespace settings_impl
