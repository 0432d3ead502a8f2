// The completion phase of a successful interactive installation: asks the
// installed runtime's deployment library which panes are needed, runs the
// panes (plug-in disabled, restore security prompts, setup complete) with
// Next and Back, then carries out the user's choices: restores or keeps the
// hidden security prompts through the library, restarts the browsers or opens
// the verify page.
#pragma once

#include <string>
#include <vector>

#include "installer/completion/completion_logic.h"
#include "installer/wizard/dialog_win.h"

// The whole completion phase. `installDir` empty: the runtime's registered
// home. `sponsorOfferResult` is the sponsor offer's first answer (0 when no
// offer ran).
void FinishUIInstallationWithSecurityPrompts(const std::string& installDir, bool showVerifyPage,
                                             bool showMedToHigh, const std::string& method,
                                             int sponsorOfferResult);

// The runtime's home folder, or empty after an ERROR record.
std::string GetDefaultTREInstallLocation();

// InitSetupCompleteData with this machine's restart flags, bitness and connection.
void InitSetupCompleteData(completion::SetupCompleteData& data, bool showBack, bool showVerifyPage,
                           bool showMedToHigh, int sponsorOfferResult);

// Runs the panes modally in turn (Next, Back, Close); a pane that cannot be
// made ends the sequence.
void ShowDialogs(const std::vector<wizard::Dialog*>& panes);

// Restores (box ticked) or resets (unticked) the hidden security prompts
// through the deployment library of `home`; every outcome is only logged.
void ProcessRestoreSecurityData(const std::string& home,
                                const completion::RestoreSecurityState& state);

// Restarts the browsers the user agreed to restart, or deletes their flags;
// then, when the verify sentence was shown, opens the verify page in the
// browser the installation came from (`method`: "tchrome", "txpi", "tcab",
// anything else the default browser).
void ProcessSetupCompleteData(const completion::SetupCompleteData& data, const std::string& method);
