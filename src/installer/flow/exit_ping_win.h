// The install ping at the driver's late exits: a failed download, a failed
// signature check, a cancelled wizard and the end of the installation. Sent
// only when the installer description switched pings on.
#pragma once

class InstallConfigData;
struct WrapperState;

// Sends the ping for `state` with the exit's two error details; the final ping
// of a full run adds RegDeployStatus and the removal feature's ping text.
// `config` is the run's configuration (none before the options are loaded:
// no ping). True when a ping was attempted. Never throws: a ping must not change how the
// run ends, so its errors are logged and the exit goes on.
bool SendPingAtExit(const WrapperState& state, const InstallConfigData* config, int detailA,
                    int detailB, const char* deployStatus = nullptr,
                    const char* removalPingText = nullptr);
