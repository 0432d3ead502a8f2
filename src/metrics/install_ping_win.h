// The install ping: one HTTPS POST of a small XML document to the maker's
// metrics server at the end of an installation attempt, with the registry
// counters updated on the way. The address, the method and the country come
// from the process-wide ping state (metrics/ping_state.h).
#pragma once

#include <string>

#include "foundation/win.h"

class InstallConfigData;

// What the driver reports; nullable texts say so.
struct PingInputs {
    // createUninstallPing of the removal feature's data, given with the final
    // ping of a full run only; null: no removal data. The removal feature hands
    // over its text here until its data type exists.
    const char* removalPingText = nullptr;
    const char* country = "";
    const char* oldRuntimeVersion =
        nullptr;  // null or empty: the newest other runtime found at the first ping
    int resultCode = 0;
    int autoUpdateResult = -99;  // -99: the auto-update component was not installed
    int sponsorStatus = -1;      // -1: the sponsor library did not run
    const char* oldAutoUpdateVersion = "XX";
    const char* otherArchRuntimeVersion = "";
    const char* architectureText = "32bit";  // null: the width of this process
    const char* deployStatus = nullptr;      // RegDeployStatus for the final ping
    int detailA = 0;
    int detailB = 0;
};

// Builds and sends one ping unless WEB_ANALYTICS of `config` is off; a silent
// run (`config`) never shows a dialog for it. 1 when no
// request is made (pings off, address not allowed, "reinstall", "decline"),
// else the result of sending the body. A stored version that is not a version
// throws (from GetUpdatedTreMetrics), as do the configuration's lookups.
int SendHeadRequest(const InstallConfigData& config, const PingInputs& inputs);

// POSTs a built body to the ping address: 1 when it was answered with 200 and
// the answer read, 0 on any failure (logged). Always logs the sent values.
// WinINet may ask the user about certificates and credentials only when
// `interactive`; otherwise such a question is a failure.
int SendHeadRequest(const char* body, bool interactive);

// Loads the visitor id from the Policy value VisitorId, or makes and stores a new one.
void EnsureVisitorId();

// 0 unknown, 1 Internet Explorer, 2 Firefox, 3 Chrome or any other browser.
int GetDefaultBrowserId();

// "B" + a digit each for Internet Explorer, Firefox and Chrome installed + "00".
std::string GetBrowserPresenceText();

// Tests give the visitor id's clock: a tick count and the seconds since 1970
// (null restores GetTickCount and the system time).
typedef DWORD (*TickCountFunction)();
typedef long long (*SecondsSince1970Function)();
void SetVisitorIdClockForTesting(TickCountFunction tickCount,
                                 SecondsSince1970Function secondsSince1970);
