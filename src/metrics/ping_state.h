// The process-wide values of the install ping: those that the driver and the
// installer description fill in (the switch, the address, the method, the
// country) and those that the first ping of the process fills in (the visitor
// id, the newest other runtime). Texts keep the sizes the registry and the
// description allow; a setter cuts or refuses what does not fit.
#pragma once

#include <cstddef>
#include <string>

struct PingState {
    bool pingsEnabled = false;     // the installer description's post-status switched pings on
    char postStatusUrl[256] = {};  // where pings go; may carry ",<report-suite id>"
    char method[20] = "txpi";      // installation method token
    char country[3] = {};          // two-letter country code

    char visitorId[32] = {};  // loaded or created by the first ping
    std::string latestKey;    // newest other installed runtime, or "XX"
    bool firstPingDone = false;
};

// The one instance of the process.
PingState& pingState();

void SetPingsEnabled(bool enabled);
// False (and nothing changes) when the address does not fit its 255 characters.
bool SetPostStatusUrl(const std::string& url);
// The first 19 characters are kept.
void SetPingMethod(const std::string& method);
// The first 2 characters are kept.
void SetPingCountry(const std::string& country);

// Back to the start-of-process values (tests).
void ResetPingStateForTesting();
