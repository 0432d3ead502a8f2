// The reader of the plain-text settings format: key/value lines ending at CR,
// LF or CR LF, "#" comments, "=" or ":" as separator, blanks (space, tab)
// trimmed around keys and values, no quoting. The reader reports comments,
// entries and bad lines to a callback; ConfigBuilder collects them into a
// configuration.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "settings/config.h"
#include "settings/file_name.h"

namespace settings_impl {

class ConfigValidator;
class KeyMapper;

// "Accepted" result of IConfigParserCallback::onEntry, and the codes of bad lines.
const int kEntryAccepted = 300;
const int kKeyWithoutValue = 301;
const int kEmptyKey = 302;
const int kInvalidKey = 303;
const int kInvalidValue = 304;
const int kInvalidComment = 305;
// A file of this size or more is refused (315).
const size_t kMaxFileBytes = 1048576;

class IParserCursor {
  public:
    virtual ~IParserCursor() = default;
};

class IParserErrorListener {
  public:
    virtual ~IParserErrorListener() = default;
    // `text` is the full error text: "\"Empty key\" at line 4; char 1".
    virtual void onError(const IParserCursor& cursor, const char* text) = 0;
};

class IConfigParserCallback {
  public:
    virtual ~IConfigParserCallback() = default;
    // `text` runs from the "#" to the end of the line; false makes the line bad (305).
    virtual bool onComment(const IParserCursor& cursor, const char* text) = 0;
    // kEntryAccepted, or the error code of the line. `value` is null for a key
    // without value.
    virtual int onEntry(const IParserCursor& cursor, const char* key, const char* value) = 0;
    virtual void onError(const IParserCursor& cursor, int code) = 0;
};

class IConfigParser {
  public:
    virtual ~IConfigParser() = default;
    virtual void setValidator(const ConfigValidator* validator) = 0;
    virtual void setKeyMapper(const KeyMapper* keyMapper) = 0;
    virtual void setErrorListener(IParserErrorListener* listener) = 0;
    virtual void setStopOnError(bool stop) = 0;
    virtual void setAllowKeysWithoutValue(bool allow) = 0;
    // The configuration read, or null when a line was bad and stopOnError is
    // on. Reading the text throws settings::Exception (304, 307, 314, 315, 200).
    virtual std::unique_ptr<IConfig> parse() = 0;
};

class PlainTextFileConfigParser : public IConfigParser {
  public:
    struct Cursor : IParserCursor {
        Cursor(int line, int column) : line(line), column(column) {}
        int line;    // from 0
        int column;  // byte offset of the line's first non-blank, from 0
    };

    class IBuffer {
      public:
        virtual ~IBuffer() = default;
        // The whole text; settings::Exception when it cannot be had or is not UTF-8.
        virtual std::string read() = 0;
    };

    // Reads the named file (whole, on each parse).
    explicit PlainTextFileConfigParser(const FileName& file);
    // Reads from the given source; null reads an empty text.
    explicit PlainTextFileConfigParser(std::unique_ptr<IBuffer> buffer);

    void setValidator(const ConfigValidator* validator) override { validator_ = validator; }
    void setKeyMapper(const KeyMapper* keyMapper) override { keyMapper_ = keyMapper; }
    void setErrorListener(IParserErrorListener* listener) override { errorListener_ = listener; }
    void setStopOnError(bool stop) override { stopOnError_ = stop; }
    void setAllowKeysWithoutValue(bool allow) override { allowKeysWithoutValue_ = allow; }
    std::unique_ptr<IConfig> parse() override;

  private:
    const ConfigValidator* validator_ = nullptr;
    const KeyMapper* keyMapper_ = nullptr;
    IParserErrorListener* errorListener_ = nullptr;
    bool stopOnError_ = true;
    bool allowKeysWithoutValue_ = false;
    std::unique_ptr<IBuffer> buffer_;
};

// A file read whole (at most kMaxFileBytes - 1 bytes, UTF-8), or a text held in memory.
std::unique_ptr<PlainTextFileConfigParser::IBuffer> makeFileBuffer(const FileName& file);
std::unique_ptr<PlainTextFileConfigParser::IBuffer> makeStringBuffer(const std::string& text);

// Counts errors and passes them on to `next` (which may throw).
class ParserErrorCounter : public IParserErrorListener {
  public:
    explicit ParserErrorCounter(IParserErrorListener* next) : next_(next) {}
    void onError(const IParserCursor& cursor, const char* text) override;
    int count() const { return count_; }

  private:
    int count_ = 0;
    IParserErrorListener* next_;
};

// "line 1; char 1" for the first character of the first line.
std::string formatCursor(const IParserCursor& cursor);

// Reports every line of `text` to `callback`. With `stop`, the first bad line
// ends the read (false) and a callback's exception leaves; without it an
// exception only makes its line bad. True when the last line handled was good.
bool parseLines(const std::string& text, IConfigParserCallback& callback, bool stop, bool allow);

}  // namespace settings_impl
