/*
 * Turns plain settings text into a configuration. A buffer first delivers the whole text and
 * refuses it by exception if it cannot be read or is not UTF-8; parseLines then cuts it into
 * lines, and parseLine reports each comment, entry or error code to a callback. In parse() that
 * callback is a ConfigBuilder, given an error counter that sits in front of the caller's listener.
 * The count and the stop setting then decide between a configuration and null.
 */
#include "settings/parser.h"

#include <cstdio>
#include <vector>

#include "foundation/tds_error.h"
#include "settings/config_builder.h"
#include "settings/file_system.h"
#include "settings/settings_exception.h"
#include "settings/utf8.h"

namespace settings_impl {

namespace {

[[noreturn]] void fail(int code) { TDS_THROW(settings::Exception(code)); }

// Checks the whole range before a line is cut from it, so a bad byte near the end refuses the text
// before the callback has seen an entry.
void requireUtf8(const char* begin, const char* end) {
    if (isValidUtf8(begin, end) != end) {
        fail(settings::kContentNotUtf8);
    }
}

class FileBuffer : public PlainTextFileConfigParser::IBuffer {
  public:
    explicit FileBuffer(const FileName& file) : file_(file) {}

    std::string read() override {
        // The stream is owned here so that it is closed on the throwing paths below as well.
        std::unique_ptr<FILE, int (*)(FILE*)> stream(openFile(file_, "rb"), &std::fclose);
        if (!stream) {
            fail(settings::kCannotOpen);
        }
        // One byte more than is ever read; the end of the file is only seen
        // when a read comes up short, so a file of kMaxFileBytes is too long.
        std::vector<char> bytes(kMaxFileBytes + 1);
        const size_t n = std::fread(bytes.data(), 1, kMaxFileBytes, stream.get());
        if (n > kMaxFileBytes) fail(settings::kUnexpected);
        // Tested before the end of file: a failed read can also leave the end flag unset and would
        // otherwise be reported as a file too long.
        if (std::ferror(stream.get())) fail(settings::kReadError);
        if (!std::feof(stream.get())) fail(settings::kFileTooLong);
        requireUtf8(bytes.data(), bytes.data() + n);
        return std::string(bytes.data(), n);
    }

  private:
    const FileName file_;
};

class StringBuffer : public PlainTextFileConfigParser::IBuffer {
  public:
    explicit StringBuffer(const std::string& text) : text_(text) {}

    std::string read() override {
        requireUtf8(text_.data(), text_.data() + text_.size());
        return text_;
    }

  private:
    // A copy, so the buffer does not depend on the caller's string staying alive until read().
    const std::string text_;
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string trimTrailingBlanks(const std::string& text) {
    size_t end = text.size();
    while (end > 0 && isBlank(text[end - 1])) --end;
    return text.substr(0, end);
}

bool holdsNul(const std::string& text) { return text.find('\0') != std::string::npos; }

// Handles one line; true when it is good. Keys and values travel on as C
// strings, so one holding a NUL byte would arrive cut short: such a line is bad.
bool parseLine(const std::string& line, int index, IConfigParserCallback& callback, bool allow) {
    size_t first = 0;
    while (first < line.size() && isBlank(line[first])) ++first;
    if (first == line.size()) {
        return true;
    }
    // Each error of the line is reported at its first non-blank, even when the value is at fault:
    // in "  k=v" the column is 2.
    const PlainTextFileConfigParser::Cursor cursor(index, static_cast<int>(first));
    if (line[first] == '#') {
        if (callback.onComment(cursor, line.c_str() + first)) {
            return true;
        }
        callback.onError(cursor, kInvalidComment);
        return false;
    }
    // The first separator of either kind splits the line, so "a:b=c" has the key "a" and the value
    // "b=c".
    const size_t separator = line.find_first_of("=:", first);
    if (separator == std::string::npos) {
        if (allow) {
            const std::string key = trimTrailingBlanks(line.substr(first));
            if (holdsNul(key)) {
                callback.onError(cursor, kInvalidKey);
                return false;
            }
            callback.onEntry(cursor, key.c_str(), nullptr);
            return true;
        }
        callback.onError(cursor, kKeyWithoutValue);
        return false;
    }
    const std::string key = trimTrailingBlanks(line.substr(first, separator - first));
    if (key.empty()) {
        callback.onError(cursor, kEmptyKey);
        return false;
    }
    if (holdsNul(key)) {
        callback.onError(cursor, kInvalidKey);
        return false;
    }
    // With nothing after the separator valueStart equals the line's size, which substr accepts:
    // "k=" gives an empty value, not the null of a key without separator.
    size_t valueStart = separator + 1;
    while (valueStart < line.size() && isBlank(line[valueStart])) ++valueStart;
    const std::string value = trimTrailingBlanks(line.substr(valueStart));
    if (holdsNul(value)) {
        callback.onError(cursor, kInvalidValue);
        return false;
    }
    const int result = callback.onEntry(cursor, key.c_str(), value.c_str());
    if (result == kEntryAccepted) {
        return true;
    }
    // Whatever the callback returned other than kEntryAccepted is passed back to it as the line's
    // error code.
    callback.onError(cursor, result);
    return false;
}

}  // namespace

std::unique_ptr<PlainTextFileConfigParser::IBuffer> makeFileBuffer(const FileName& file) {
    return std::make_unique<FileBuffer>(file);
}

std::unique_ptr<PlainTextFileConfigParser::IBuffer> makeStringBuffer(const std::string& text) {
    return std::make_unique<StringBuffer>(text);
}

std::string formatCursor(const IParserCursor& cursor) {
    const auto* position = dynamic_cast<const PlainTextFileConfigParser::Cursor*>(&cursor);
    if (position == nullptr) {
        return "unknown position";
    }
    return "line " + std::to_string(position->line + 1) + "; char " +
           std::to_string(position->column + 1);
}

void ParserErrorCounter::onError(const IParserCursor& cursor, const char* text) {
    // Counted before it is passed on, because a throw from next_ would skip anything after the
    // call.
    ++count_;
    if (next_ != nullptr) {
        next_->onError(cursor, text);
    }
}

bool parseLines(const std::string& text, IConfigParserCallback& callback, bool stop, bool allow) {
    size_t position = 0;
    int index = 0;
    for (;;) {
        const size_t lineEnd = text.find_first_of("\r\n", position);
        const std::string line = text.substr(
            position, lineEnd == std::string::npos ? std::string::npos : lineEnd - position);
        size_t next = text.size();
        if (lineEnd != std::string::npos) {
            next = lineEnd + 1;
            // CR LF is one line end; taken as two it would add an empty line and shift the later
            // line numbers. In "a\r\nb" the next line starts at 3.
            if (text[lineEnd] == '\r' && next < text.size() && text[next] == '\n') ++next;
        }
        // Set anew for each line, so an exception swallowed below leaves this line bad.
        bool good = false;
        try {
            good = parseLine(line, index, callback, allow);
        } catch (...) {
            if (stop) throw;
        }
        if (!good && stop) {
            return false;
        }
        // A line end that closes the text starts no further line: "a=1\n" is one line. An empty
        // text is still handled once, as a blank and therefore good line.
        if (lineEnd == std::string::npos || next >= text.size()) {
            return good;
        }
        position = next;
        ++index;
    }
}

PlainTextFileConfigParser::PlainTextFileConfigParser(const FileName& file)
    : buffer_(makeFileBuffer(file)) {}

PlainTextFileConfigParser::PlainTextFileConfigParser(std::unique_ptr<IBuffer> buffer)
    : buffer_(std::move(buffer)) {}

std::unique_ptr<IConfig> PlainTextFileConfigParser::parse() {
    const std::string text = buffer_ ? buffer_->read() : std::string();
    ParserErrorCounter counter(errorListener_);
    // The counter is declared before the builder, which holds a pointer to it, and so outlives it.
    ConfigBuilder builder(&formatCursor, validator_, keyMapper_, &counter);
    parseLines(text, builder, stopOnError_, allowKeysWithoutValue_);
    // The counter is asked because the result of parseLines, when not stopping, speaks only for
    // the last line. With stopping off, a configuration is built despite errors.
    if (counter.count() == 0 || !stopOnError_) {
        return builder.build();
    }
    return nullptr;
}

}  // namespace settings_impl
