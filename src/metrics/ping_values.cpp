/*
 * Turns plain values into the texts of the ping and turns a finished body back into a log line,
 * without calling Windows. Body collects escaped elements while reserving room for the closing
 * tag, so finish() can add it at any time. The other builders are pure functions whose results the
 * sender puts into elements. For the log, the access text is masked first and the body is split
 * into names and values afterwards.
 */
#include "metrics/ping_values.h"

#include <cstring>
#include <vector>

#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "product/product_settings.h"

namespace ping {

namespace {

const char kHeader[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <request> ";
const char kTrailer[] = "</request>";

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// Overwrites in place, so the text keeps its length and positions found earlier stay valid for the
// caller's next search.
void maskRange(std::string& text, size_t begin, size_t end) {
    for (size_t i = begin; i < end && i < text.size(); ++i) {
        text[i] = 'X';
    }
}

// The value as XML character data: the five markup characters as entities.
std::string escapeXml(const std::string& value) {
    std::string escaped;
    for (char c : value) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&apos;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

// The longest start of `escaped` within `room` bytes that does not end inside an entity.
size_t cutWithoutSplittingEntities(const std::string& escaped, size_t room) {
    if (escaped.size() <= room) return escaped.size();
    // Raw ampersands were escaped, so each '&' here starts an entity and only the last one before
    // the cut can be split. With "ab&amp;c" and room 6 the ';' sits at index 6, outside the room,
    // so 2 bytes are kept; with room 7 the entity fits and 7 are kept.
    const size_t amp = escaped.rfind('&', room == 0 ? 0 : room - 1);
    if (amp != std::string::npos && amp < room) {
        const size_t end = escaped.find(';', amp);
        if (end >= room) return amp;
    }
    return room;
}

}  // namespace

Body::Body() : text_(kHeader) {}

// Both tags are paid for before the value gets any room, which is why a cut element is still
// closed. When even the tags do not fit, the body is unchanged and a later, shorter element may
// still be added.
bool Body::add(const char* name, const std::string& value) {
    const std::string open = std::string("<") + name + ">";
    const std::string close = std::string("</") + name + ">";
    // One byte is kept for the terminating zero and 10 for the trailer: 2048 - 1 - 10 = 2037 bytes
    // for the header and elements.
    const size_t limit = kMaxBodySize - 1 - (sizeof kTrailer - 1);
    const size_t used = text_.size() + open.size() + close.size();
    if (used > limit) {
        return false;
    }
    const size_t room = limit - used;
    const std::string escaped = escapeXml(value);
    const size_t kept = cutWithoutSplittingEntities(escaped, room);
    text_ += open;
    text_.append(escaped, 0, kept);
    text_ += close;
    return kept == escaped.size();
}

std::string Body::finish() const { return text_ + kTrailer; }

std::string ReportSuiteId(const std::string& postStatusUrl) {
    const size_t comma = postStatusUrl.find(',');
    if (comma == std::string::npos) {
        return kDefaultReportSuiteId;
    }
    // An address ending in ",abc" gives "abc". A comma at the very end gives an empty id, not the
    // default.
    return postStatusUrl.substr(comma + 1, kMaxReportSuiteIdLength);
}

const char* AccessText(const std::string& postStatusUrl) {
    if (!contains(postStatusUrl, "https://")) {
        return product::kMetricsAccessNonHttps;
    }
    // Compares only the start of the address, so a path or a report-suite id after the production
    // address does not change the result.
    if (postStatusUrl.compare(0, strlen(product::kProductionMetricsUrl),
                              product::kProductionMetricsUrl) == 0) {
        return product::kMetricsAccessProduction;
    }
    return product::kMetricsAccessNonProduction;
}

// Codes that match no rule pass through unchanged, so 1603 with an empty status stays 1603.
int AdjustResultCode(int resultCode, const std::string& installStatus) {
    if (installStatus == "exists" && (resultCode == 1603 || resultCode == 1602)) {
        return kNoRealAttempt;
    }
    if (resultCode == 1638) {
        return kNoRealAttempt;
    }
    return resultCode;
}

// Code 1603 with both widths and the status "exists" gives ";tre|1603~32bit,;tre|1603~64bit". A
// text that names neither width is reported as 64bit.
std::string ProductList(int resultCode, const std::string& architectureText,
                        const std::string& installStatus) {
    std::string list;
    if (contains(architectureText, "32bit")) {
        list = tstrings::format(";tre|%d~%s", resultCode, "32bit");
        if (contains(architectureText, "64bit")) {
            list += tstrings::format(",;tre|%d~%s", resultCode, "64bit");
        }
    } else {
        list = tstrings::format(";tre|%d~%s", resultCode, "64bit");
    }
    // The status follows the last entry directly, with no separator added here.
    if (!installStatus.empty() && installStatus != "exists") {
        list += installStatus;
    }
    return list;
}

std::string FormatVisitorId(unsigned long tickCount, unsigned long timeLow,
                            unsigned long timeHigh) {
    // The numbers are not zero-padded, so the digit count varies. Tick count 0x12345, low
    // 0x5f000000 and high 0 give the 14 digits "123455f0000000"; two "f" fill them to 16, and the
    // result is "123455f0-000000ff".
    std::string digits = tstrings::format("%lx%lx%lx", tickCount, timeLow, timeHigh);
    if (digits.size() < 16) {
        digits.append(16 - digits.size(), 'f');
    }
    const size_t half = digits.size() / 2;
    return digits.substr(0, half) + "-" + digits.substr(half);
}

int BrowserIdFromProgId(const std::string& progId) {
    if (progId == "FirefoxURL") {
        return 2;
    }
    return progId == "IE.HTTP" ? 1 : 3;
}

int BrowserIdFromDdeApplication(const std::string& application) {
    if (application == "IExplore") {
        return 1;
    }
    return application == "Firefox" ? 2 : 3;
}

std::string BrowserPresenceText(bool internetExplorer, bool firefox, bool chrome) {
    std::string text = "B";
    text += internetExplorer ? '1' : '0';
    text += firefox ? '1' : '0';
    text += chrome ? '1' : '0';
    return text + "00";
}

// Works in two passes. The first masks whatever stands between the prop20 tags, including a value
// that was cut to fit; the second finds complete access texts anywhere else.
std::string MaskAccessText(const std::string& body) {
    std::string masked = body;
    // The value of the prop20 element, found by its own tags: text elsewhere in
    // the body (an address's report-suite id, a stored visitor id) may say "prop20".
    const size_t open = masked.find("<prop20>");
    if (open != std::string::npos) {
        const size_t begin = open + strlen("<prop20>");
        const size_t end = masked.find("</prop20>", begin);
        if (end != std::string::npos) {
            maskRange(masked, begin, end);
        }
    }
    // Whatever shape the body has, none of the access texts reaches the log.
    for (const char* secret :
         {product::kMetricsAccessProduction, product::kMetricsAccessNonProduction,
          product::kMetricsAccessNonHttps}) {
        const size_t length = strlen(secret);
        for (size_t at = masked.find(secret); at != std::string::npos;
             at = masked.find(secret, at + length)) {
            maskRange(masked, at, at + length);
        }
    }
    return masked;
}

// Splits the body at angle brackets and spaces, skips everything up to the request tag, then takes
// the pieces as names and values in turn. "<request> <a>1</a><b></b></request>" becomes "Ping
// Values: $a#1$b#".
std::string PingValuesLine(const std::string& body) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : body) {
        if (c == '<' || c == '>' || c == ' ') {
            if (!piece.empty()) {
                pieces.push_back(piece);
                piece.clear();
            }
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) {
        pieces.push_back(piece);
    }

    std::string line = "Ping Values: ";
    size_t i = 0;
    while (i < pieces.size() &&
           !tstrings::equals(pieces[i], "request", tstrings::CompareIgnoreCase)) {
        ++i;
    }
    bool expectName = true;
    // Starts one past the request tag. In a body without that tag `i` is already at the end, so
    // only the prefix is returned.
    for (++i; i < pieces.size(); ++i) {
        const std::string& p = pieces[i];
        if (p.find('/') == std::string::npos) {
            line += (expectName ? "$" : "#") + p;
            // A closing tag that arrives while a value is still expected means the element was
            // empty; resetting expectName keeps the next name from being logged as a value.
            expectName = !expectName;
        } else if (!expectName) {
            line += "#";  // an empty element
            expectName = true;
        }
    }
    return line;
}

}  // namespace ping

void LogHeadRequestBuffer(const char* body) {
    // Masking has to come first, because PingValuesLine removes the tags by which the prop20 value
    // is found. A null body is logged as the bare prefix.
    LOG_INFO(ping::PingValuesLine(ping::MaskAccessText(body != nullptr ? body : "")));
}
