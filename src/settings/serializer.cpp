#include "settings/serializer.h"

namespace settings_impl {

void PlainTextEntrySerializer::writeKey(const char* key) { stream_ << key << '\n' << std::flush; }

void PlainTextEntrySerializer::writeEntry(const char* key, const char* value) {
    stream_ << key << '=' << value << '\n' << std::flush;
}

void serializeConfig(const IConfig& config, IConfigEntrySerializer& serializer, bool stop) {
    for (const char* key : config.keys()) {
        try {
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
