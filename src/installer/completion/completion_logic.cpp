/*
 * Decides what the last installer pane shows and in which order the panes run, without touching a
 * window. InitSetupCompleteData starts from defaults and lets each fact withdraw the verify
 * sentence, which is set only if no step objected. The sponsor code it builds is what
 * usesSponsorLayout and sponsorLineId later read. runPaneSequence is independent of that data and
 * knows a pane only by its index and result.
 */
#include "installer/completion/completion_logic.h"

#include <algorithm>
#include <cctype>

#include "foundation/logger.h"
#include "foundation/tstrings.h"

namespace completion {

namespace {

std::string lowerCase(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 can have.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

void InitSetupCompleteData(SetupCompleteData& data, bool showBack, bool showVerifyPage,
                           bool showMedToHigh, int sponsorOfferResult, CompletionFacts& facts) {
    // Wipes what an earlier use left behind; restartChecked is true again afterwards.
    data = SetupCompleteData();
    data.showBack = showBack;
    data.showMedToHigh = showMedToHigh;
    const bool use32BitView = facts.use32BitView();
    // The bitness is tested first, so a native 64-bit process does not even ask for the flags.
    if (use32BitView && facts.restartFlagSet("FIREFOXRESTART")) {
        LOG_INFO("The Firefox browser restart flag is set");
        data.firefoxRestart = true;
    }
    if (use32BitView && facts.restartFlagSet("IERESTART")) {
        LOG_INFO("The IE browser restart flag is set");
        data.ieRestart = true;
    }
    if (data.firefoxRestart || data.ieRestart) {
        LOG_INFO("The browser restart flag is set for the final dialog");
        data.restartShown = true;
        // A pending restart rules out the verify sentence. Only this function's copy of the
        // parameter changes.
        showVerifyPage = false;
    }
    if (!use32BitView) {
        LOG_INFO("The installer is 64 bit online, set bShowVerifyPage = FALSE");
        showVerifyPage = false;
    }
    if (!facts.isConnected()) {
        LOG_INFO("Internet Connection not available");
        showVerifyPage = false;
    }
    if (showVerifyPage) {
        LOG_INFO("Verify page will be displayed, so show text");
        data.showVerifyText = true;
    }
    // Zero and negative results leave the sponsor fields at their defaults; 12 gives "SP12".
    if (sponsorOfferResult > 0) {
        LOG_INFO("The sponsors install flag is set");
        data.sponsorCode = tstrings::format("SP%d", sponsorOfferResult);
        data.sponsorInstalled = true;
    }
}

// Narrower than sponsorLineId: "SP13" and "SP15" have a line of their own there but keep the
// normal layout here.
bool usesSponsorLayout(const SetupCompleteData& data) {
    if (!data.sponsorInstalled) return false;
    const std::string code = lowerCase(data.sponsorCode);
    return code == "sp11" || code == "sp12" || code == "sp14";
}

unsigned sponsorLineId(const std::string& sponsorCode) {
    const std::string code = lowerCase(sponsorCode);
    if (code == "sp11") return 2064;
    if (code == "sp12" || code == "sp13" || code == "sp14" || code == "sp15") return 2065;
    return 0;
}

void runPaneSequence(size_t count, const std::function<int(size_t)>& run) {
    size_t index = 0;
    while (index < count) {
        LOG_INFO(tstrings::format("ShowDialogs: pane index is %d", static_cast<int>(index)));
        const int result = run(index);
        if (result == kPaneNext) {
            ++index;
        } else if (result == kPaneBack) {
            // Must come before the decrement: `index` is unsigned, and 0 minus 1 would wrap to a
            // huge value.
            if (index == 0) break;
            --index;
        } else if (result == kPaneClose) {
            LOG_INFO("Cancel is pushed, exit ShowDialogs");
            break;
        } else {
            // Leaving the loop here keeps a pane that fails each time from being run forever.
            LOG_ERROR(tstrings::format("ShowDialogs: pane %d could not be shown (result %d)",
                                       static_cast<int>(index), result));
            break;
        }
    }
}

}  // namespace completion
