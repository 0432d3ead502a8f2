// A typed configuration value that always keeps the text it came from: writing
// a configuration writes that text, never a re-formatted number.
#pragma once

#include <string>

namespace settings_impl {

enum ValueType {
    Raw = 100,     // untyped text; can be read as int, double or bool by converting it
    String = 101,  // text checked by a validator
    Int = 102,
    Bool = 103,
    Double = 104,
};

class ConfigValue {
  public:
    // Keeps `text` (ExceptionCode<302> unless it is UTF-8) and, for Int, Bool and
    // Double, its conversion (ExceptionCode<302> when it does not convert). A type
    // outside Raw..Double throws std::runtime_error "unexpected".
    ConfigValue(int type, const std::string& text);
    // Typed values; the text defaults to the decimal form or "true"/"false".
    static ConfigValue ofInt(int value, const std::string* text = nullptr);
    static ConfigValue ofBool(bool value, const std::string* text = nullptr);
    static ConfigValue ofDouble(double value, const std::string* text = nullptr);

    ValueType type() const { return type_; }
    const std::string& text() const { return text_; }
    int intValue() const { return int_; }
    bool boolValue() const { return bool_; }
    double doubleValue() const { return double_; }

  private:
    ConfigValue() = default;

    ValueType type_ = Raw;
    std::string text_;
    int int_ = 0;
    bool bool_ = false;
    double double_ = 0.0;
};

// Conversions of a text; each throws ExceptionCode<302> when the text does not
// convert. Leading space, tab, line feed and vertical tab are skipped; what
// follows the number is ignored. "0x" selects base 16 and a leading "0" base 8.
int parseIntText(const std::string& text);
double parseDoubleText(const std::string& text);
// "yes"/"true" and "no"/"false" in any case, otherwise a non-zero integer.
bool parseBoolText(const std::string& text);

}  // namespace settings_impl
