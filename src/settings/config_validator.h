// Validators accept or refuse each key and value of a configuration being read
// and give the value its type. A key's rule is, strongest first: a list of
// fixed values, an absolute directory name, a type.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "settings/config_value.h"

namespace settings_impl {

// One accepted text of a key and the integer it stands for.
struct FixedValue {
    enum Flags {
        kExact = 1,         // compare exactly; otherwise ignoring the case of A to Z
        kStoreOwnText = 2,  // store this entry's text instead of the text read
    };
    std::string text;
    int value;
    int flags;
};

class IConfigValueValidator {
  public:
    virtual ~IConfigValueValidator() = default;
    // A new value, or null for an accepted missing value (`text` null).
    // Throws ConfigValidator::InavlidValueError or a settings::Exception.
    virtual std::unique_ptr<ConfigValue> validate(const char* text) const = 0;
};

class ConfigValidator {
  public:
    class Error : public std::runtime_error {
      public:
        Error() : std::runtime_error("") {}
    };
    // The key is not known to the validator.
    class InavlidKeyError : public Error {};
    // The value is refused.
    class InavlidValueError : public Error {};

    ConfigValidator(std::map<std::string, std::unique_ptr<IConfigValueValidator>> validators,
                    bool allowUnknownKeys)
        : validators_(std::move(validators)), allowUnknownKeys_(allowUnknownKeys) {}

    // The typed value of `text` under `key`'s rule; an unknown key gives Raw
    // text when unknown keys are allowed and InavlidKeyError otherwise.
    std::unique_ptr<ConfigValue> validate(const std::string& key, const char* text) const;

  private:
    std::map<std::string, std::unique_ptr<IConfigValueValidator>> validators_;
    bool allowUnknownKeys_;
};

class ConfigValidatorBuilder {
  public:
    // The key's value must convert to `type`; replaces a fixed-value rule.
    void addType(const std::string& key, ValueType type);
    // The key's value names an absolute folder (checked unless `skipCheck`).
    void addDirname(const std::string& key, bool skipCheck);
    // Adds to the key's list; an entry with the same text replaces the old one.
    void addFixedValues(const std::string& key, const std::vector<FixedValue>& values);
    void setAllowUnknownKeys(bool allow) { allowUnknownKeys_ = allow; }
    std::unique_ptr<ConfigValidator> build() const;

  private:
    std::map<std::string, ValueType> types_;
    std::map<std::string, bool> dirnames_;
    std::map<std::string, std::vector<FixedValue>> fixedValues_;
    bool allowUnknownKeys_ = false;
};

}  // namespace settings_impl
