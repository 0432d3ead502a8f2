/*
 * Checks and types configuration values by key. ConfigValidatorBuilder collects type, directory
 * and fixed-value rules, and build() makes one value validator per key from them; ConfigValidator
 * then looks up the key and passes the text on. A refusal is an InavlidKeyError or
 * InavlidValueError, while a failed conversion or a malformed directory name comes through with
 * its own code.
 */
#include "settings/config_validator.h"

#include "foundation/tds_error.h"
#include "foundation/tstrings.h"
#include "settings/file_name.h"

namespace settings_impl {

namespace {

// Declared noreturn so that FixedValueValidator::validate() can end with this call instead of a
// return.
[[noreturn]] void refuseValue() { TDS_THROW(ConfigValidator::InavlidValueError()); }

class TypeValidator : public IConfigValueValidator {
  public:
    explicit TypeValidator(ValueType type) : type_(type) {}
    std::unique_ptr<ConfigValue> validate(const char* text) const override {
        if (text == nullptr) {
            // Only Bool may lack a value; the null result then stands for a key without value.
            if (type_ == Bool) return nullptr;
            refuseValue();
        }
        return std::make_unique<ConfigValue>(type_, text);
    }

  private:
    ValueType type_;
};

class DirnameValidator : public IConfigValueValidator {
  public:
    explicit DirnameValidator(bool skipCheck) : skipCheck_(skipCheck) {}
    std::unique_ptr<ConfigValue> validate(const char* text) const override {
        if (text == nullptr) refuseValue();
        // With skipCheck_ set no FileName is built, so its length and character errors cannot
        // occur either.
        if (!skipCheck_ && !FileName(text).isAbsolute()) refuseValue();
        return std::make_unique<ConfigValue>(String, text);
    }

  private:
    bool skipCheck_;
};

class FixedValueValidator : public IConfigValueValidator {
  public:
    explicit FixedValueValidator(const std::vector<FixedValue>& values) : values_(values) {}
    std::unique_ptr<ConfigValue> validate(const char* text) const override {
        if (text == nullptr) refuseValue();
        const std::string given(text);
        // Searched from the back so that later entries win. With an exact "on" = 1 followed by a
        // case-ignoring "ON" = 2, the text "on" gives 2.
        for (auto it = values_.rbegin(); it != values_.rend(); ++it) {
            const bool exact = (it->flags & FixedValue::kExact) != 0;
            if (tstrings::equals(it->text, given,
                                 exact ? tstrings::CompareExact : tstrings::CompareIgnoreCase)) {
                const bool ownText = (it->flags & FixedValue::kStoreOwnText) != 0;
                return std::make_unique<ConfigValue>(
                    ConfigValue::ofInt(it->value, ownText ? &it->text : &given));
            }
        }
        refuseValue();
    }

  private:
    std::vector<FixedValue> values_;
};

}  // namespace

std::unique_ptr<ConfigValue> ConfigValidator::validate(const std::string& key,
                                                       const char* text) const {
    const auto it = validators_.find(key);
    if (it == validators_.end()) {
        if (!allowUnknownKeys_) {
            TDS_THROW(InavlidKeyError());
        }
        // A key known to no rule keeps its text, like a missing one keeps none.
        return text ? std::make_unique<ConfigValue>(Raw, text) : nullptr;
    }
    return it->second->validate(text);
}

// A directory rule for the same key stays and still wins in build().
void ConfigValidatorBuilder::addType(const std::string& key, ValueType type) {
    types_[key] = type;
    fixedValues_.erase(key);
}

void ConfigValidatorBuilder::addDirname(const std::string& key, bool skipCheck) {
    dirnames_[key] = skipCheck;
    types_.erase(key);
    fixedValues_.erase(key);
}

void ConfigValidatorBuilder::addFixedValues(const std::string& key,
                                            const std::vector<FixedValue>& values) {
    // Repeated calls extend one list. Even an empty `values` creates the rule, which then refuses
    // every text.
    std::vector<FixedValue>& list = fixedValues_[key];
    for (const FixedValue& value : values) {
        bool replaced = false;
        for (FixedValue& existing : list) {
            // Compared exactly, so "H" and "h" stay separate entries. A replaced entry keeps its
            // place in the search order.
            if (existing.text == value.text) {
                existing.value = value.value;
                existing.flags = value.flags;
                replaced = true;
                break;
            }
        }
        if (!replaced) list.push_back(value);
    }
    types_.erase(key);
    dirnames_.erase(key);
}

// The rules are copied, so the builder can be extended and built again without touching earlier
// validators.
std::unique_ptr<ConfigValidator> ConfigValidatorBuilder::build() const {
    std::map<std::string, std::unique_ptr<IConfigValueValidator>> validators;
    for (const auto& entry : types_) {
        // The unknown-key path of validate() returns the same Raw value for a text, so no
        // validator is needed.
        if (entry.second == Raw && allowUnknownKeys_) continue;
        validators[entry.first] = std::make_unique<TypeValidator>(entry.second);
    }
    // Runs after the types so that a directory rule overwrites a type rule of the same key.
    for (const auto& entry : dirnames_) {
        validators[entry.first] = std::make_unique<DirnameValidator>(entry.second);
    }
    for (const auto& entry : fixedValues_) {
        validators[entry.first] = std::make_unique<FixedValueValidator>(entry.second);
    }
    return std::make_unique<ConfigValidator>(std::move(validators), allowUnknownKeys_);
}

}  // namespace settings_impl
