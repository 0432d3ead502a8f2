/*
 * Turns configuration text into int, bool or double values and keeps each value together with its
 * text. Both number parsers pass their input through prepareNumberText, read the leading number
 * and throw 302 when there is none; parseBoolText tries its words first and then falls back to
 * parseIntText. The public constructor converts the text it is given, while ofInt, ofBool and
 * ofDouble start from a known value and only attach a text.
 */
#include "settings/config_value.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "foundation/tds_error.h"
#include "foundation/tstrings.h"
#include "settings/settings_exception.h"
#include "settings/utf8.h"

namespace settings_impl {

namespace {

// Lower-casing lets the parsers test only for "0x", "e" and "a" to "f". Blank text gives an empty
// string, which both parsers refuse; a carriage return is not skipped, so "\r5" is refused too.
std::string prepareNumberText(const std::string& text) {
    const size_t start = text.find_first_not_of(" \t\n\v");
    return start == std::string::npos ? std::string() : tstrings::toLower(text.substr(start));
}

std::string decimalText(int value) { return tstrings::toString(value); }

// As a standard stream writes a double: six significant digits.
std::string decimalText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Expects lower-case input. 99 exceeds the bases 8, 10 and 16, so a non-digit ends the digit loop
// just as an 8 does in base 8.
int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 99;
}

}  // namespace

// The leading number of the text, as a standard stream reads it: "0x" hexadecimal,
// a leading "0" octal, else decimal; trailing text is ignored; no digit or a value
// beyond an int is 302.
int parseIntText(const std::string& text) {
    const std::string prepared = prepareNumberText(text);
    size_t at = 0;
    bool negative = false;
    if (!prepared.empty() && (prepared[0] == '-' || prepared[0] == '+')) {
        negative = prepared[0] == '-';
        at = 1;
    }
    int base = 10;
    if (prepared.compare(at, 2, "0x") == 0) {
        base = 16;
        at += 2;
    } else if (prepared.compare(at, 1, "0") == 0) {
        // Unlike "0x", the "0" is not skipped but counts as a digit: "0" alone is a number, and
        // "08" reads as 0, stopping at the 8.
        base = 8;
    }
    // A magnitude: 2147483648 for negative input, else 2147483647. Widening comes before the
    // negation because the negated minimum does not fit an int.
    const long long limit = negative ? -static_cast<long long>(std::numeric_limits<int>::min())
                                     : std::numeric_limits<int>::max();
    long long value = 0;
    size_t digits = 0;
    for (; at < prepared.size() && digitValue(prepared[at]) < base; ++at, ++digits) {
        value = value * base + digitValue(prepared[at]);
        // Checked after each digit, so value stays small enough that the next multiplication
        // cannot overflow long long, however many digits follow.
        if (value > limit) TDS_THROW(ExceptionCode<302>());
    }
    if (digits == 0) TDS_THROW(ExceptionCode<302>());
    return static_cast<int>(negative ? -value : value);
}

// The leading decimal number (sign, digits, point, exponent) as a standard stream
// reads it; trailing text is ignored; no number or an overflow is 302.
double parseDoubleText(const std::string& text) {
    const std::string prepared = prepareNumberText(text);
    const auto digitsFrom = [&prepared](size_t at) {
        while (at < prepared.size() && std::isdigit(static_cast<unsigned char>(prepared[at]))) ++at;
        return at;
    };
    size_t at = 0;
    if (at < prepared.size() && (prepared[at] == '-' || prepared[at] == '+')) ++at;
    const size_t integerEnd = digitsFrom(at);
    size_t end = integerEnd;
    bool anyDigit = integerEnd > at;
    if (end < prepared.size() && prepared[end] == '.') {
        const size_t fractionEnd = digitsFrom(end + 1);
        // Digits on one side of the point are enough: ".5" and "5." pass, "." alone does not.
        anyDigit = anyDigit || fractionEnd > end + 1;
        end = fractionEnd;
    }
    if (!anyDigit) TDS_THROW(ExceptionCode<302>());
    if (end < prepared.size() && prepared[end] == 'e') {
        size_t exponent = end + 1;
        if (exponent < prepared.size() && (prepared[exponent] == '-' || prepared[exponent] == '+'))
            ++exponent;
        const size_t exponentEnd = digitsFrom(exponent);
        // An exponent counts only with digits; "2e+" reads as 2.
        if (exponentEnd > exponent) end = exponentEnd;
    }
    // strtod sees only the part scanned above, so hexadecimal and "inf" never reach it: "0x10"
    // reads as 0 here but as 16 in parseIntText.
    const std::string number = prepared.substr(0, end);
    const double value = std::strtod(number.c_str(), nullptr);
    if (value == HUGE_VAL || value == -HUGE_VAL) TDS_THROW(ExceptionCode<302>());
    return value;
}

bool parseBoolText(const std::string& text) {
    const std::string lower = tstrings::toLower(text);
    if (lower == "yes" || lower == "true") return true;
    if (lower == "no" || lower == "false") return false;
    return parseIntText(text) != 0;
}

// `type` is an int so that a number outside the enum can arrive and be refused in the default
// branch. Only the member matching the type is set; the others keep their zero defaults, so
// intValue() of a Bool is 0.
ConfigValue::ConfigValue(int type, const std::string& text) {
    if (!isValidUtf8(text)) {
        TDS_THROW(ExceptionCode<302>());
    }
    switch (type) {
        case Raw:
        case String:
            break;
        case Int:
            int_ = parseIntText(text);
            break;
        case Bool:
            bool_ = parseBoolText(text);
            break;
        case Double:
            double_ = parseDoubleText(text);
            break;
        default:
            TDS_THROW(std::runtime_error("unexpected"));
    }
    type_ = static_cast<ValueType>(type);
    text_ = text;
}

// A given text is stored without checking it against the value or for UTF-8; this lets a word such
// as "Enable" stand for 1.
ConfigValue ConfigValue::ofInt(int value, const std::string* text) {
    ConfigValue v;
    v.type_ = Int;
    v.int_ = value;
    v.text_ = text ? *text : decimalText(value);
    return v;
}

ConfigValue ConfigValue::ofBool(bool value, const std::string* text) {
    ConfigValue v;
    v.type_ = Bool;
    v.bool_ = value;
    v.text_ = text ? *text : std::string(value ? "true" : "false");
    return v;
}

ConfigValue ConfigValue::ofDouble(double value, const std::string* text) {
    ConfigValue v;
    v.type_ = Double;
    v.double_ = value;
    v.text_ = text ? *text : decimalText(value);
    return v;
}

}  // namespace settings_impl
