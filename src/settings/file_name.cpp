/*
 * Checks file names and resolves them to canonical form without opening a file. Names are cut into
 * parts by splitFileName; the constructor checks each part except a leading drive, and
 * canonicalizeAgainst adds the current directory where needed, removes ".." and passes the joined
 * result through the constructor again. Objects are not changed by canonicalizing: a new FileName
 * is returned, and only there is canonical_ set. Failures are thrown as settings::Exception codes.
 */
#include "settings/file_name.h"

#include <cstring>

#include "foundation/tds_error.h"
#include "foundation/tstrings.h"
#include "settings/file_system.h"
#include "settings/settings_exception.h"
#include "settings/utf8.h"

namespace settings_impl {

namespace {

// Counts UTF-8 bytes, not characters: 259 pass, 260 do not.
const size_t kMaxNameBytes = 260;

bool isDrive(const std::string& piece) {
    if (piece.size() != 2 || piece[1] != ':') return false;
    const char c = piece[0];
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The unsigned cast keeps the bytes of multi-byte characters, 0x80 and up, from counting as
// control characters. The range test must come first, since strchr would also match a zero byte
// with the end of its list.
bool hasInvalidCharacter(const std::string& part) {
    for (const char c : part) {
        if (static_cast<unsigned char>(c) < 0x20 || std::strchr("<>:\"|?*/\\", c) != nullptr) {
            return true;
        }
    }
    return false;
}

[[noreturn]] void fail(int code) { TDS_THROW(settings::Exception(code)); }

}  // namespace

bool isReservedDeviceName(const std::string& part) {
    // Windows looks at the part up to its first dot, without trailing blanks.
    std::string stem = part.substr(0, part.find('.'));
    // A stem of blanks only becomes empty: npos + 1 wraps to 0. "com1 .log" is cut to "com1 " and
    // then to "com1".
    stem.erase(stem.find_last_not_of(' ') + 1);
    stem = tstrings::toLower(stem);
    static const char* const kPlain[] = {"con", "prn", "aux", "nul"};
    for (const char* name : kPlain) {
        if (stem == name) return true;
    }
    return stem.size() == 4 && (stem.compare(0, 3, "com") == 0 || stem.compare(0, 3, "lpt") == 0) &&
           stem[3] >= '1' && stem[3] <= '9';
}

std::vector<std::string> splitFileName(const std::string& name, bool& absolute) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t end = name.find_first_of("\\/", start);
        pieces.push_back(
            name.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // Judged on the first raw piece, before the loop below moves the pieces out. "\C:\x" starts
    // with an empty piece, so it is not absolute and its "C:" is later refused for the colon.
    absolute = isDrive(pieces.front());
    std::vector<std::string> parts;
    for (std::string& piece : pieces) {
        if (!piece.empty() && piece != ".") {
            parts.push_back(std::move(piece));
        }
    }
    if (parts.empty()) {
        fail(settings::kInvalidName);
    }
    return parts;
}

FileName::FileName(const std::string& name) : narrow_(name) {
    if (!name.empty()) {
        if (!isValidUtf8(name)) fail(settings::kNameNotUtf8);
        if (name.size() >= kMaxNameBytes) fail(settings::kNameTooLong);
        bool absolute = false;
        const std::vector<std::string> parts = splitFileName(name, absolute);
        // A leading drive is skipped because its colon would be refused.
        for (size_t i = absolute ? 1 : 0; i < parts.size(); ++i) {
            if (hasInvalidCharacter(parts[i]) || isReservedDeviceName(parts[i])) {
                fail(settings::kInvalidName);
            }
        }
        if (!utf8ToUtf16(name, wide_)) fail(settings::kUnexpected);
    }
}

bool FileName::isAbsolute() const {
    // splitFileName would throw 311 for an empty name.
    if (narrow_.empty()) return false;
    bool absolute = false;
    splitFileName(narrow_, absolute);
    return absolute;
}

FileName FileName::canonicalize() const {
    if (canonical_) return *this;
    bool absolute = false;
    splitFileName(narrow_, absolute);
    // The current directory is asked for only when needed, so an absolute name still works when it
    // cannot be had.
    return canonicalizeAgainst(absolute ? std::string() : currentDirectory());
}

FileName FileName::canonicalizeAgainst(const std::string& currentDir) const {
    if (canonical_) return *this;
    bool absolute = false;
    std::vector<std::string> parts = splitFileName(narrow_, absolute);
    if (!absolute) {
        bool dirAbsolute = false;
        std::vector<std::string> dirParts;
        try {
            dirParts = splitFileName(currentDir, dirAbsolute);
        } catch (const settings::Exception&) {
            // Turns the 311 of an unusable directory into 200, as the fault is not in the name
            // itself.
            fail(settings::kUnexpected);
        }
        if (!dirAbsolute) fail(settings::kUnexpected);
        parts.insert(parts.begin(), dirParts.begin(), dirParts.end());
        // The joined name now starts with a drive, so the guard below must protect that drive too.
        absolute = true;
    }
    for (;;) {
        size_t i = 0;
        while (i < parts.size() && parts[i] != "..") ++i;
        if (i == parts.size()) break;
        // The drive is the root: ".." right after it would drop the drive and
        // leave a relative name.
        if (i == 0 || (i == 1 && absolute)) fail(settings::kInvalidName);
        // Removes the first ".." with the part before it, then searches again from the start: C:,
        // a, b, .., .., c becomes C:, a, .., c and then C:, c.
        parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(i - 1),
                    parts.begin() + static_cast<std::ptrdiff_t>(i + 1));
    }
    if (parts.empty()) fail(settings::kInvalidName);
    std::string joined = parts.front();
    for (size_t i = 1; i < parts.size(); ++i) {
        joined += "/" + parts[i];
    }
    // The constructor repeats its checks because joining can make the name too long, which gives
    // 310.
    FileName result(joined);
    result.canonical_ = true;
    return result;
}

}  // namespace settings_impl
