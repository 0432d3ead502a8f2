/*
 * Reads dotted numbers from text: Parser splits at the dots, stores numbers until one fails or the
 * room is used up, and reports how much text is left, which Base treats as an error unless it is
 * 0.
 */
#include "foundation/version.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

#include "foundation/tstrings.h"

namespace VersionDetails {

int parseComponent(const std::string& piece) {
    // Decimal digits only, the whole piece, within an int.
    if (!piece.empty() && std::isdigit(static_cast<unsigned char>(piece[0]))) {
        int value = 0;
        const char* end = piece.data() + piece.size();
        // from_chars accepts a minus sign, which the digit test above has already kept out.
        const std::from_chars_result read = std::from_chars(piece.data(), end, value);
        if (read.ec == std::errc() && read.ptr == end) {
            return value;
        }
    }
    TDS_THROW(std::runtime_error("Failed to recognize version component in [" + piece + "]"));
}

size_t Parser::operator()(const std::string& text, size_t& count, int* destination) const {
    if (count == 0) {
        TDS_THROW(std::length_error("Destination buffer can't be empty"));
    }
    std::vector<std::string> pieces;
    tstrings::split(text, ".", pieces);
    const size_t n = std::min(count, pieces.size());
    size_t stored = 0;
    size_t consumed = 0;
    for (size_t i = 0; i < n; ++i) {
        try {
            destination[i] = parseComponent(pieces[i]);
        } catch (const std::exception&) {
            break;
        }
        ++stored;
        // The dot after a piece counts too, except after the last of the n pieces: "1.2.x.4" uses
        // 4 of 7 characters and leaves 3.
        consumed += pieces[i].size() + (i + 1 < n ? 1 : 0);
    }
    if (consumed > text.size()) {
        TDS_THROW(std::runtime_error("[" + std::to_string(consumed) + " < " +
                                     std::to_string(text.size()) + "] failed"));
    }
    count = stored;
    return text.size() - consumed;
}

}  // namespace VersionDetails
