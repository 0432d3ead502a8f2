/*
 * Gathers the run's state and the caller's exit details into one set of ping inputs and sends them
 * as a HEAD request. What the run has recorded in state by then is what gets reported, so outcome
 * and sponsor status must be set before the call.
 */
#include "installer/flow/exit_ping_win.h"

#include <exception>

#include "config/install_config_data.h"
#include "foundation/log_exception.h"
#include "installer/flow/wrapper_state.h"
#include "metrics/install_ping_win.h"
#include "metrics/ping_state.h"

bool SendPingAtExit(const WrapperState& state, const InstallConfigData* config, int detailA,
                    int detailB, const char* deployStatus, const char* removalPingText) {
    // Also keeps the dereference of config below from meeting a null pointer.
    if (!pingState().pingsEnabled || config == nullptr) {
        return false;
    }
    PingInputs inputs;
    inputs.removalPingText = removalPingText;
    inputs.country = pingState().country;
    inputs.oldRuntimeVersion = state.before.oldRuntimeVersion.c_str();
    inputs.resultCode = state.outcome.resultCode;
    inputs.autoUpdateResult = state.outcome.autoUpdateResult;
    inputs.sponsorStatus = state.sponsor.status;
    inputs.oldAutoUpdateVersion = state.before.oldAutoUpdateVersion.c_str();
    inputs.otherArchRuntimeVersion = "";
    inputs.architectureText = state.outcome.architectureText.c_str();
    inputs.deployStatus = deployStatus;
    inputs.detailA = detailA;
    inputs.detailB = detailB;
    // A report never ends the run.
    guarded(TDS_CATCH_SITE, [&] { SendHeadRequest(*config, inputs); });
    // Reached even when sending threw: true says that a ping was tried, not that it arrived.
    return true;
}
