// The decisions of the completion phase that need no window: what the last
// pane shows (SetupCompleteData, filled by InitSetupCompleteData from the
// restart flags, the process's bitness and the connection), the choice of the
// restore pane (RestoreSecurityState), and the walk through the panes with
// Next, Back and Close (runPaneSequence). The Windows side supplies the
// facts through CompletionFacts and the panes through a callback.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace completion {

// What the last pane shows and what the user chose there.
struct SetupCompleteData {
    bool firefoxRestart = false;  // the Firefox restart flag is set
    bool ieRestart = false;       // the Internet Explorer restart flag is set
    bool showBack = false;        // panes come before the last one
    bool showVerifyText = false;  // the verify sentence; the verify page opens afterwards
    bool showMedToHigh = false;   // the raised security level and its link
    bool restartShown = false;    // the restart check box and its note
    bool restartChecked = true;   // the user wants the browsers restarted now
    bool sponsorInstalled = false;
    std::string sponsorCode;  // "SP%d" of the sponsor offer result
};

// Shared by the restore pane and the deployment library calls after it.
struct RestoreSecurityState {
    bool restorePrompts = true;  // the check box starts ticked
    bool showBack = false;       // the plug-in pane comes before it
};

// The machine's answers that InitSetupCompleteData asks for.
class CompletionFacts {
  public:
    virtual ~CompletionFacts() = default;
    // Whether the value exists as a string in SOFTWARE\TekoSoft of HKLM.
    virtual bool restartFlagSet(const char* name) = 0;
    // False in a native 64-bit process.
    virtual bool use32BitView() = 0;
    virtual bool isConnected() = 0;
};

// Fills `data` in the fixed order: initial values, the Firefox and Internet
// Explorer restart flags (only read when use32BitView), the restart box,
// the 64-bit rule, the connection, the verify sentence, the sponsor line.
// Each decision writes its INFO record.
void InitSetupCompleteData(SetupCompleteData& data, bool showBack, bool showVerifyPage,
                           bool showMedToHigh, int sponsorOfferResult, CompletionFacts& facts);

// Whether the last pane takes its sponsor layout ("SP11", "SP12" or "SP14",
// ignoring case, after an accepted offer).
bool usesSponsorLayout(const SetupCompleteData& data);
// The string id of the sponsor line: 2064 for "SP11", 2065 for "SP12" to
// "SP15", 0 for anything else.
unsigned sponsorLineId(const std::string& sponsorCode);

// Pane results.
const int kPaneNext = 1;
const int kPaneBack = 1029;
const int kPaneClose = 2;

// Runs the panes from the first: Next goes on, Back goes one pane back (out
// of the sequence from the first pane), Close ends it; the sequence also
// ends past the last pane. A pane that returns anything else (it could not be
// made) ends the sequence after an ERROR record, so a broken pane is never
// shown over and over. `run`(index) shows one pane and returns its result.
void runPaneSequence(size_t count, const std::function<int(size_t)>& run);

}  // namespace completion
