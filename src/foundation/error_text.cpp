/*
 * Joins two message fragments into one text, choosing the separator by the last character kept of
 * the first.
 */
#include "foundation/error_text.h"

#include <cstring>

#include "foundation/tstrings.h"

namespace {

const char kWhiteSpace[] = " \t\r\n\v\f";
const char kSentenceEnds[] = ";.,:!?";

}  // namespace

std::string joinSentences(const std::string& first, const std::string& second) {
    // For a blank `first`, npos + 1 wraps to 0 and `head` becomes empty.
    const std::string head = first.substr(0, first.find_last_not_of(kWhiteSpace) + 1);
    const std::string tail = tstrings::trim(second, kWhiteSpace);
    if (tail.empty() || head.empty()) {
        return head + tail;
    }
    const bool endsSentence = std::strchr(kSentenceEnds, head.back()) != nullptr;
    return head + (endsSentence ? " " : ". ") + tail;
}
