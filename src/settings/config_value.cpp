#include "settings/config_value.h"

#include <sstream>
#include <stdexcept>

#include "foundation/tds_error.h"
#include "foundation/tstrings.h"
#include "settings/settings_exception.h"
#include "settings/utf8.h"

namespace settings_impl {

namespace {

std::string prepareNumberText(const std::string& text) {
    const size_t start = text.find_first_not_of(" \t\n\v");
    return start == std::string::npos ? std::string() : tstrings::toLower(text.substr(start));
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

template <class T>
std::string decimalText(T value) {
    std::ostringstream stream;
    stream << value;
    return stream.str();
}

}  // namespace

int parseIntText(const std::string& text) {
    const std::string prepared = prepareNumberText(text);
    std::istringstream stream(prepared);
    stream.exceptions(std::ios::failbit | std::ios::badbit);
    if (startsWith(prepared, "0x") || startsWith(prepared, "-0x")) {
        stream >> std::hex;
    } else if (startsWith(prepared, "0") || startsWith(prepared, "-0")) {
        stream >> std::oct;
    }
    int value = 0;
    try {
        stream >> value;
    } catch (const std::ios::failure&) {
        TDS_THROW(ExceptionCode<302>());
    }
    return value;
}

double parseDoubleText(const std::string& text) {
    std::istringstream stream(prepareNumberText(text));
    stream.exceptions(std::ios::failbit | std::ios::badbit);
    double value = 0.0;
    try {
        stream >> value;
    } catch (const std::ios::failure&) {
        TDS_THROW(ExceptionCode<302>());
    }
    return value;
}

bool parseBoolText(const std::string& text) {
    const std::string lower = tstrings::toLower(text);
    if (lower == "yes" || lower == "true") return true;
    if (lower == "no" || lower == "false") return false;
    return parseIntText(text) != 0;
}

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
