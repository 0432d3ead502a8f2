/*
 * Turns a configuration into text by walking its keys and giving each to a serializer, which
 * appends one line per key.
 */
#include "settings/serializer.h"

namespace settings_impl {

void PlainTextEntrySerializer::writeKey(const char* key) {
    text_ += key;
    text_ += '\n';
}

void PlainTextEntrySerializer::writeEntry(const char* key, const char* value) {
    text_ += key;
    text_ += '=';
    text_ += value;
    text_ += '\n';
}

void serializeConfig(const IConfig& config, IConfigEntrySerializer& serializer, bool stop) {
    for (const char* key : config.keys()) {
        try {
            // Checked first because getString fails with 301 for a key that has no value.
            if (config.hasValue(key)) {
                serializer.writeEntry(key, config.getString(key));
            } else {
                serializer.writeKey(key);
            }
        } catch (...) {
            if (stop) throw;
        }
    }
}

}  // namespace settings_impl
