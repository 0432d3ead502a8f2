// Writing a configuration back as text: one "key=value" line per entry, in key
// order, with the value's stored text; a key without value is written alone.
#pragma once

#include <string>

#include "settings/config.h"

namespace settings_impl {

class IConfigEntrySerializer {
  public:
    virtual ~IConfigEntrySerializer() = default;
    virtual void writeKey(const char* key) = 0;
    virtual void writeEntry(const char* key, const char* value) = 0;
};

class PlainTextEntrySerializer : public IConfigEntrySerializer {
  public:
    void writeKey(const char* key) override;
    void writeEntry(const char* key, const char* value) override;
    const std::string& text() const { return text_; }

  private:
    std::string text_;
};

// With `stop`, an exception while writing a key leaves; without it the key is skipped.
void serializeConfig(const IConfig& config, IConfigEntrySerializer& serializer, bool stop);

}  // namespace settings_impl
