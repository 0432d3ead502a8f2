// The text of one log record, built with `<<` as the LOG_* macros write it:
// strings, characters, integers, enumerations and floating-point numbers
// appended to a std::string. It stands in for a string stream so that the
// program carries no stream library (a static i686 build pays about 800 KB
// for its first use); integers are written in decimal, floating-point numbers
// as printf's "%g", a null C string as nothing.
#pragma once

#include <string>
#include <type_traits>

#include "foundation/tstrings.h"

class LogText {
  public:
    LogText& operator<<(const std::string& text) {
        text_ += text;
        return *this;
    }
    LogText& operator<<(const char* text) {
        if (text != nullptr) text_ += text;
        return *this;
    }
    LogText& operator<<(char c) {
        text_ += c;
        return *this;
    }
    LogText& operator<<(bool value) {
        text_ += value ? '1' : '0';
        return *this;
    }
    LogText& operator<<(double value);

    template <class Number, typename std::enable_if<std::is_integral<Number>::value, int>::type = 0>
    LogText& operator<<(Number value) {
        text_ += tstrings::toString(value);
        return *this;
    }
    template <class Enum, typename std::enable_if<std::is_enum<Enum>::value, long>::type = 0>
    LogText& operator<<(Enum value) {
        return *this << static_cast<typename std::underlying_type<Enum>::type>(value);
    }

    const std::string& str() const { return text_; }

  private:
    std::string text_;
};
