/*
 * Receives the parser's callbacks and gathers typed entries until build() turns them into a
 * configuration. Each key is mapped first and validated under its mapped name; a refusal goes back
 * as a code, and onError() words such codes for the listener.
 */
#include "settings/config_builder.h"

#include "settings/config_validator.h"
#include "settings/key_mapper.h"
#include "settings/settings_exception.h"

namespace settings_impl {

ConfigBuilder::ConfigBuilder(CursorFormatter formatter, const ConfigValidator* validator,
                             const KeyMapper* keyMapper, IParserErrorListener* errorListener)
    : formatter_(formatter),
      validator_(validator),
      keyMapper_(keyMapper),
      errorListener_(errorListener) {}

bool ConfigBuilder::onComment(const IParserCursor&, const char*) { return true; }

int ConfigBuilder::onEntry(const IParserCursor&, const char* key, const char* value) {
    const std::string mapped = keyMapper_ ? keyMapper_->map(key) : std::string(key);
    // A missing value skips the validator, so even a key it does not know is stored.
    if (value == nullptr) {
        entries_[mapped] = nullptr;
        return kEntryAccepted;
    }
    std::unique_ptr<ConfigValue> typed;
    try {
        typed = validator_ ? validator_->validate(mapped, value)
                           : std::make_unique<ConfigValue>(Raw, value);
    } catch (const ConfigValidator::InavlidKeyError&) {
        return kInvalidKey;
    } catch (const ConfigValidator::InavlidValueError&) {
        // Failed conversions and bad directory names arrive as settings::Exception; their own
        // codes are dropped in favour of kInvalidValue.
        return kInvalidValue;
    } catch (const settings::Exception&) {
        return kInvalidValue;
    }
    // Stored only after validation, so a refused line leaves an earlier entry of the same key in
    // place.
    entries_[mapped] = std::move(typed);
    return kEntryAccepted;
}

const char* ConfigBuilder::messageFor(int code) {
    switch (code) {
        case kKeyWithoutValue:
            return "Key without value";
        case kEmptyKey:
            return "Empty key";
        case kInvalidKey:
            return "Invalid key";
        case kInvalidValue:
            return "Invalid value";
        case kInvalidComment:
            return "Invalid comment";
        default:
            return "Unknown error";
    }
}

void ConfigBuilder::onError(const IParserCursor& cursor, int code) {
    if (errorListener_ == nullptr) {
        return;
    }
    const std::string text = std::string("\"") + messageFor(code) + "\" at " + formatter_(cursor);
    errorListener_->onError(cursor, text.c_str());
}

std::unique_ptr<IConfig> ConfigBuilder::build() {
    ConfigEntries entries;
    // Swapping with a fresh map leaves the builder definitely empty, which a plain move would not
    // promise.
    entries.swap(entries_);
    return makeConfig(std::move(entries));
}

}  // namespace settings_impl
