#include "installer/download/online_options.h"

#include <cctype>

#include "foundation/tstrings.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isNamed(const std::string& name, const char* expected) {
    return tstrings::equals(name, expected, tstrings::CompareIgnoreCase);
}

bool isLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// One property assignment or other piece of the options, as Windows Installer
// splits them: at blanks outside double quotes ("" inside quotes is a quote).
struct Piece {
    size_t begin = 0;
    size_t end = 0;
    bool isProperty = false;
    std::string name;
    std::string value;  // quotes removed
};

Piece readPiece(const std::string& text, size_t begin) {
    Piece piece;
    piece.begin = begin;
    size_t i = begin;
    while (i < text.size() && !isBlank(text[i]) && text[i] != '=' && text[i] != '"') ++i;
    piece.isProperty = i < text.size() && text[i] == '=' && i > begin;
    if (piece.isProperty) {
        piece.name = text.substr(begin, i - begin);
        ++i;
    }
    bool quoted = false;
    for (; i < text.size() && (quoted || !isBlank(text[i])); ++i) {
        if (text[i] != '"') {
            piece.value += text[i];
        } else if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
            piece.value += '"';
            ++i;
        } else {
            quoted = !quoted;
        }
    }
    piece.end = i;
    return piece;
}

std::string trimmed(const std::string& text) {
    size_t first = 0;
    while (first < text.size() && isBlank(text[first])) ++first;
    size_t last = text.size();
    while (last > first && isBlank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

// "\\host\share", "//host/share", "C:\x", "C:x", "http://...", "file:...".
bool namesAFile(const std::string& rawValue) {
    const std::string value = trimmed(rawValue);
    if (value.size() >= 2 && (value[0] == '\\' || value[0] == '/') &&
        (value[1] == '\\' || value[1] == '/')) {
        return true;
    }
    if (value.size() >= 2 && isLetter(value[0]) && value[1] == ':') return true;
    size_t scheme = 0;
    while (scheme < value.size() &&
           (std::isalnum(static_cast<unsigned char>(value[scheme])) != 0 || value[scheme] == '+' ||
            value[scheme] == '-' || value[scheme] == '.')) {
        ++scheme;
    }
    if (scheme == 0 || !isLetter(value[0]) || value.compare(scheme, 1, ":") != 0) return false;
    return value.compare(scheme, 3, "://") == 0 || isNamed(value.substr(0, scheme), "file");
}

// Only the package's own transforms: every one of the list ":" + a name.
bool onlyEmbeddedTransforms(const std::string& list) {
    size_t begin = 0;
    for (;;) {
        const size_t end = list.find(';', begin);
        const std::string item = trimmed(list.substr(begin, end - begin));
        if (!item.empty() && item[0] != ':') return false;
        if (end == std::string::npos) return true;
        begin = end + 1;
    }
}

bool mayPass(const Piece& piece) {
    if (!piece.isProperty) return true;
    if (isNamed(piece.name, "PATCH")) return false;
    if (isNamed(piece.name, "TRANSFORMS")) return onlyEmbeddedTransforms(piece.value);
    if (isNamed(piece.name, "SPWEB") || isNamed(piece.name, "MSDIR")) return true;
    return !namesAFile(piece.value);
}

}  // namespace

std::string FilterOnlineOptions(const std::string& options, std::vector<std::string>& dropped) {
    std::string kept;
    size_t copied = 0;  // options[copied, ...) not yet looked at or copied
    size_t i = 0;
    while (i < options.size()) {
        if (isBlank(options[i])) {
            ++i;
            continue;
        }
        const Piece piece = readPiece(options, i);
        if (!mayPass(piece)) {
            dropped.push_back(piece.name);
            kept += options.substr(copied, piece.begin - copied);
            copied = piece.end;
        }
        i = piece.end;
    }
    if (copied == 0) return options;
    return kept + options.substr(copied);
}
