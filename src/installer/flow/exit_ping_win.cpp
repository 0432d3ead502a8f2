#include "installer/flow/exit_ping_win.h"

#include <exception>

#include "config/install_config_data.h"
#include "foundation/log_exception.h"
#include "installer/flow/wrapper_state.h"
#include "metrics/install_ping_win.h"
#include "metrics/ping_state.h"

bool SendPingAtExit(const WrapperState& state, const InstallConfigData* config, int detailA,
                    int detailB, const char* deployStatus, const char* removalPingText) {
    if (!pingState().pingsEnabled || config == nullptr) {
        return false;
    }
    PingInputs inputs;
    inputs.removalPingText = removalPingText;
    inputs.country = pingState().country;
    inputs.oldRuntimeVersion = state.oldRuntimeVersion.c_str();
    inputs.resultCode = state.resultCode;
    inputs.autoUpdateResult = state.autoUpdateResult;
    inputs.sponsorStatus = state.sponsorStatus;
    inputs.oldAutoUpdateVersion = state.oldAutoUpdateVersion.c_str();
    inputs.otherArchRuntimeVersion = "";
    inputs.architectureText = state.architectureText.c_str();
    inputs.deployStatus = deployStatus;
    inputs.detailA = detailA;
    inputs.detailB = detailB;
    try {
        SendHeadRequest(*config, inputs);
    } catch (const std::exception& e) {
        // A report never ends the run.
        logException(e, TDS_HERE);
    } catch (...) {
        logUnknownException(TDS_HERE);
    }
    return true;
}
