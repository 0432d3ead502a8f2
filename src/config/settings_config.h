// One settings configuration: a handle of the settings library with the
// rules (validator, key mapper) that every load of it passes.
#pragma once

#include <string>

#include "settings/settings_api.h"

// Throws settings::Exception with `code` unless it is the library's success.
void checkSettingsCode(int code);

// One settings handle with the rules every load of it passes.
class SettingsConfig {
  public:
    SettingsConfig(const settings_api& api, const settings_validator* validator,
                   const settings_key_mapper* keyMapper);
    ~SettingsConfig();
    SettingsConfig(const SettingsConfig&) = delete;
    SettingsConfig& operator=(const SettingsConfig&) = delete;

    settings_context* handle() const { return handle_; }
    // Once true (the first argument import) it stays true.
    void allowKeysWithoutValue() { allowKeysWithoutValue_ = true; }

    // Result codes, looked at by the caller.
    int loadFile(const std::string& path);
    int loadText(const std::string& text);
    int saveFile(const std::string& path);
    int removeKey(const char* key);
    // The text of `key`, or null when it has none (absent, or without value).
    const char* findString(const char* key) const;
    // getBool of `key` (1 for a key without value); false when that fails.
    bool findBool(const char* key, bool& value) const;
    // These throw settings::Exception with the failing code.
    int getInt(const char* key) const;
    std::string getString(const char* key) const;
    // `key` is present, with or without value.
    bool contains(const char* key) const;
    // The first bad line of the last load, from 0; -1 when none.
    int firstErrorLine() const;
    bool isEmpty() const;
    bool equals(const SettingsConfig& other) const;

  private:
    settings_api api_;
    settings_context* handle_;
    bool allowKeysWithoutValue_ = false;
    const bool stopOnError_ = true;
    const settings_validator* validator_;
    const settings_key_mapper* keyMapper_;
};
