/*
 * Holds the single PingState of the process and the setters that fit texts into its fixed-size
 * fields; there is no locking around the values.
 */
#include "metrics/ping_state.h"

#include <cstring>

namespace {

// N comes from the array itself, so the cut follows the field's size: a 20-byte field keeps 19
// characters and a zero.
template <size_t N>
void copyCut(char (&buffer)[N], const std::string& text) {
    const size_t length = text.size() < N - 1 ? text.size() : N - 1;
    memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

}  // namespace

PingState& pingState() {
    static PingState state;
    return state;
}

void SetPingsEnabled(bool enabled) { pingState().pingsEnabled = enabled; }

bool SetPostStatusUrl(const std::string& url) {
    // The comparison is >= because the zero needs a byte: 255 characters fit and 256 are refused.
    // A cut address would point somewhere else.
    if (url.size() >= sizeof pingState().postStatusUrl) {
        return false;
    }
    copyCut(pingState().postStatusUrl, url);
    return true;
}

void SetPingMethod(const std::string& method) { copyCut(pingState().method, method); }

void SetPingCountry(const std::string& country) { copyCut(pingState().country, country); }

void ResetPingStateForTesting() { pingState() = PingState(); }
