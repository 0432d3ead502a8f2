#include "installer/download/online_options.h"

#include <cctype>
#include <cstring>

#include "foundation/tstrings.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool isNameCharacter(char c) { return isLetter(c) || isDigit(c) || c == '_' || c == '.'; }

bool allOf(const std::string& text, bool (*accepts)(char)) {
    for (char c : text) {
        if (!accepts(c)) return false;
    }
    return true;
}

// A Windows Installer identifier: a letter or "_", then letters, digits, "_" and ".".
bool isIdentifier(const std::string& name) {
    return !name.empty() && (isLetter(name[0]) || name[0] == '_') && allOf(name, isNameCharacter);
}

// `list` split at `separator`, every item accepted by `item`.
bool isListOf(const std::string& list, char separator, bool (*item)(const std::string&)) {
    size_t begin = 0;
    for (;;) {
        const size_t end = list.find(separator, begin);
        if (!item(list.substr(begin, end == std::string::npos ? std::string::npos : end - begin))) {
            return false;
        }
        if (end == std::string::npos) return true;
        begin = end + 1;
    }
}

// The kinds of plain values.
bool isFeatureList(const std::string& value) { return isListOf(value, ',', isIdentifier); }

bool isEmbeddedTransform(const std::string& item) {
    return item.size() > 1 && item[0] == ':' && allOf(item.substr(1), isNameCharacter);
}

// The package's own transforms only (":" + a name each), or none.
bool isEmbeddedTransformList(const std::string& value) {
    return value.empty() || isListOf(value, ';', isEmbeddedTransform);
}

bool isRebootMode(const std::string& value) {
    for (const char* mode : {"Force", "Suppress", "ReallySuppress"}) {
        if (tstrings::equals(value, mode, tstrings::CompareIgnoreCase)) return true;
    }
    return false;
}

bool isLevel(const std::string& value) {
    return !value.empty() && value.size() <= 5 && allOf(value, isDigit);
}

bool isSwitch(const std::string& value) {
    return value == "1" || value == "0" || value == "Enable" || value == "Disable";
}

bool isUrlCharacter(char c) {
    return isLetter(c) || isDigit(c) || std::strchr("-._~:/?#[]@!$&'()*+,;=%", c) != nullptr;
}

// An HTTPS address (where it may be fetched from is decided when it is).
bool isHttpsAddress(const std::string& value) {
    const std::string scheme = "https://";
    return value.size() > scheme.size() &&
           tstrings::equals(value.substr(0, scheme.size()), scheme, tstrings::CompareIgnoreCase) &&
           allOf(value, isUrlCharacter);
}

bool isPathCharacter(char c) { return std::strchr("<>:\"/|?*", c) == nullptr; }

// A folder on a drive: "C:\..." (never a share).
bool isDrivePath(const std::string& value) {
    return value.size() >= 3 && isLetter(value[0]) && value[1] == ':' && value[2] == '\\' &&
           allOf(value.substr(2), isPathCharacter);
}

struct AllowedProperty {
    const char* name;
    bool (*accepts)(const std::string& value);
};

// What the update server may set for the runtime package.
const AllowedProperty kAllowedProperties[] = {
    {"ADDLOCAL", isFeatureList},
    {"REBOOT", isRebootMode},
    {"INSTALLLEVEL", isLevel},
    {"TRANSFORMS", isEmbeddedTransformList},
    {"EULA", isSwitch},
    {"WEB_TEKO", isSwitch},
    {"OEMUPDATE", isSwitch},
    {"REPAIRMODE", isSwitch},
    {"PIP", isSwitch},
    {"REINSTALL_NO_PROMPT", isSwitch},
    {"NOSTARTMENU", isSwitch},
    // The sponsor offer's web root and folder.
    {"SPWEB", isHttpsAddress},
    {"MSDIR", isDrivePath},
};

const AllowedProperty* allowedProperty(const std::string& name) {
    for (const AllowedProperty& property : kAllowedProperties) {
        if (tstrings::equals(name, property.name, tstrings::CompareIgnoreCase)) return &property;
    }
    return nullptr;
}

bool isPlain(const std::string& value) {
    for (char c : value) {
        if (isBlank(c) || c == '"' || std::iscntrl(static_cast<unsigned char>(c)) != 0)
            return false;
    }
    return true;
}

// One piece of the options as Windows Installer splits them.
struct Piece {
    size_t end = 0;             // where the next piece may begin
    std::string text;           // as written
    bool isAssignment = false;  // NAME [blanks] = [blanks] VALUE
    std::string name;
    std::string value;  // quotes removed
    bool quotesClosed = true;
};

// Reads up to the next blank outside double quotes from `i`, appending what is
// not a quote to `value` ("" inside quotes is one quote).
size_t readValue(const std::string& text, size_t i, std::string& value, bool& closed) {
    bool quoted = false;
    for (; i < text.size() && (quoted || !isBlank(text[i])); ++i) {
        if (text[i] != '"') {
            value += text[i];
        } else if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
            value += '"';
            ++i;
        } else {
            quoted = !quoted;
        }
    }
    closed = !quoted;
    return i;
}

size_t skipBlanks(const std::string& text, size_t i) {
    while (i < text.size() && isBlank(text[i])) ++i;
    return i;
}

Piece readPiece(const std::string& text, size_t begin) {
    Piece piece;
    size_t nameEnd = begin;
    while (nameEnd < text.size() && !isBlank(text[nameEnd]) && text[nameEnd] != '=' &&
           text[nameEnd] != '"') {
        ++nameEnd;
    }
    const size_t equals = skipBlanks(text, nameEnd);
    std::string ignored;
    if (nameEnd > begin && equals < text.size() && text[equals] == '=') {
        piece.isAssignment = true;
        piece.name = text.substr(begin, nameEnd - begin);
        piece.end = readValue(text, skipBlanks(text, equals + 1), piece.value, piece.quotesClosed);
    } else {
        piece.end = readValue(text, begin, ignored, piece.quotesClosed);
    }
    piece.text = text.substr(begin, piece.end - begin);
    return piece;
}

// Why the piece may not pass; null when it may.
const char* refusal(const Piece& piece, const AllowedProperty*& property) {
    property = nullptr;
    if (!piece.isAssignment) return "it is not a property assignment";
    if (!isIdentifier(piece.name)) return "it is not a property name";
    property = allowedProperty(piece.name);
    if (property == nullptr) return "the installer description may not set this property";
    if (!piece.quotesClosed || !isPlain(piece.value) || !property->accepts(piece.value)) {
        return "its value is not a plain value of its kind";
    }
    return nullptr;
}

}  // namespace

std::string FilterOnlineOptions(const std::string& options, std::vector<DroppedOption>& dropped) {
    std::string kept;
    for (size_t i = skipBlanks(options, 0); i < options.size(); i = skipBlanks(options, i)) {
        const Piece piece = readPiece(options, i);
        i = piece.end;
        const AllowedProperty* property = nullptr;
        if (const char* why = refusal(piece, property)) {
            dropped.push_back({piece.isAssignment ? piece.name : piece.text, why});
            continue;
        }
        if (!kept.empty()) kept += ' ';
        kept += std::string(property->name) + "=" + piece.value;
    }
    return kept;
}
