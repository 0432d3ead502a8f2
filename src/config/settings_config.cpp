/*
 * Wraps one handle of the settings library in an object that owns it. Loads pass the stored
 * validator, key mapper and options along with the handle. Failures surface in two ways: loading,
 * saving, removing and the find methods report them in their result, while the other value queries
 * and comparisons throw through checkSettingsCode.
 */
#include "config/settings_config.h"

#include "foundation/tds_error.h"
#include "settings/settings_exception.h"

void checkSettingsCode(int code) {
    if (code != settings::kSuccess) TDS_THROW(settings::Exception(code));
}

// The validator and key mapper are borrowed, not freed here, so they must outlive every load.
SettingsConfig::SettingsConfig(const settings_api& api, const settings_validator* validator,
                               const settings_key_mapper* keyMapper)
    : api_(api), handle_(api.createContext()), validator_(validator), keyMapper_(keyMapper) {
    // Throwing here means the destructor does not run, so it never has a null handle to destroy.
    if (handle_ == nullptr) TDS_THROW(settings::Exception(settings::kUnexpected));
}

SettingsConfig::~SettingsConfig() { api_.destroyContext(handle_); }

int SettingsConfig::loadFile(const std::string& path) {
    return api_.loadFile(handle_, path.c_str(), validator_, keyMapper_, stopOnError_ ? 1 : 0,
                         allowKeysWithoutValue_ ? 1 : 0);
}

int SettingsConfig::loadText(const std::string& text) {
    return api_.loadText(handle_, text.c_str(), validator_, keyMapper_, stopOnError_ ? 1 : 0,
                         allowKeysWithoutValue_ ? 1 : 0);
}

int SettingsConfig::saveFile(const std::string& path) {
    return api_.saveFile(handle_, path.c_str());
}

int SettingsConfig::removeKey(const char* key) { return api_.removeKey(handle_, key); }

// Returns the library's own pointer without copying the text.
const char* SettingsConfig::findString(const char* key) const {
    const char* value = nullptr;
    return api_.getString(handle_, key, &value) == settings::kSuccess ? value : nullptr;
}

// Leaves value untouched on failure, so a caller can preset a default.
bool SettingsConfig::findBool(const char* key, bool& value) const {
    int flag = 0;
    if (api_.getBool(handle_, key, &flag) != settings::kSuccess) return false;
    value = flag != 0;
    return true;
}

// The second test is for a key without value: it has no text, but reads as a bool of 1.
bool SettingsConfig::contains(const char* key) const {
    bool ignored = false;
    return findString(key) != nullptr || findBool(key, ignored);
}

int SettingsConfig::getInt(const char* key) const {
    int value = 0;
    checkSettingsCode(api_.getInt(handle_, key, &value));
    return value;
}

std::string SettingsConfig::getString(const char* key) const {
    const char* value = nullptr;
    checkSettingsCode(api_.getString(handle_, key, &value));
    return value;
}

int SettingsConfig::firstErrorLine() const {
    const int* lines = nullptr;
    int count = 0;
    // A failed query and an empty list both give -1, which keeps lines[0] from being read when
    // there is no entry.
    if (api_.getErrorLines(handle_, &lines, &count) != settings::kSuccess || count <= 0) return -1;
    return lines[0];
}

bool SettingsConfig::isEmpty() const {
    int empty = 0;
    checkSettingsCode(api_.isEmpty(handle_, &empty));
    return empty != 0;
}

// Passes both handles to this object's function table, so both must come from the same library.
bool SettingsConfig::equals(const SettingsConfig& other) const {
    int equal = 0;
    checkSettingsCode(api_.equals(handle_, other.handle_, &equal));
    return equal != 0;
}
