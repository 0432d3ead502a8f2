// Collects the reader's entries into a configuration: maps each key, lets the
// validator check and type the value, and turns refused lines into error texts
// for its error listener.
#pragma once

#include <string>

#include "settings/config.h"
#include "settings/parser.h"

namespace settings_impl {

class ConfigBuilder : public IConfigParserCallback {
  public:
    typedef std::string (*CursorFormatter)(const IParserCursor&);

    // The validator and key mapper may be null (every key accepted as Raw text,
    // keys kept as written); they are borrowed.
    ConfigBuilder(CursorFormatter formatter, const ConfigValidator* validator,
                  const KeyMapper* keyMapper, IParserErrorListener* errorListener);

    // Comments are accepted and dropped.
    bool onComment(const IParserCursor& cursor, const char* text) override;
    // kEntryAccepted, 303 for a key the validator does not know, 304 for a
    // refused value. A later entry of the same key replaces an earlier one.
    int onEntry(const IParserCursor& cursor, const char* key, const char* value) override;
    // Passes "\"<message>\" at <cursor>" to the error listener.
    void onError(const IParserCursor& cursor, int code) override;

    // Hands the entries collected so far to a new configuration; the builder is empty then.
    std::unique_ptr<IConfig> build();

    static const char* messageFor(int code);

  private:
    CursorFormatter formatter_;
    const ConfigValidator* validator_;
    const KeyMapper* keyMapper_;
    IParserErrorListener* errorListener_;
    ConfigEntries entries_;
};

}  // namespace settings_impl
