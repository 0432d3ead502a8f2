// A configuration: keys in ascending byte order, each with an optional typed
// value. A configuration never changes once built; merging and removing keys
// build new ones.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "settings/config_value.h"

namespace settings_impl {

// Key -> value; a null value is a key given without value. std::string orders
// by unsigned bytes, so "B" < "a" and "-" < "0".
typedef std::map<std::string, std::unique_ptr<ConfigValue>> ConfigEntries;

class IConfig {
  public:
    virtual ~IConfig() = default;
    // ExceptionCode<303> for an unknown key, <301> for a key without value.
    virtual ValueType type(const char* key) const = 0;
    // ExceptionCode<303> for an unknown key.
    virtual bool hasValue(const char* key) const = 0;
    // The value's text, valid while the configuration lives; 303, 301.
    virtual const char* getString(const char* key) const = 0;
    // The stored number for Int (Double, Bool), the converted text for Raw;
    // 303, 301 for any other type, 302 when the text does not convert.
    virtual int getInt(const char* key) const = 0;
    virtual double getDouble(const char* key) const = 0;
    virtual bool getBool(const char* key) const = 0;
    // A copy of the value's text; 303, 301.
    virtual std::string getText(const char* key) const = 0;
    // The keys in the configuration's order, valid while it lives.
    virtual std::vector<const char*> keys() const = 0;
    // The value itself (null for a key without value); 303 for an unknown key.
    virtual const ConfigValue* value(const char* key) const = 0;
};

std::unique_ptr<IConfig> makeConfig(ConfigEntries entries);
std::unique_ptr<IConfig> makeEmptyConfig();

// Copies of every entry of `a`, then of `b`: entries of `b` win.
std::unique_ptr<IConfig> mergeConfigs(const IConfig& a, const IConfig& b);
// A copy without `keys`; ExceptionCode<303> and nothing removed when one is absent.
std::unique_ptr<IConfig> removeKeys(const IConfig& config, const std::vector<std::string>& keys);
// Same keys and, key by key, both without value or equal type and value (texts
// for Raw and String, the typed value otherwise; NaN equals nothing).
bool configsEqual(const IConfig& a, const IConfig& b);

}  // namespace settings_impl
