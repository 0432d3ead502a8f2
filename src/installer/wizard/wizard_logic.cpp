/*
 * Holds the wizard's rules apart from its windows, so that they can be tested alone. Most are
 * plain functions whose results depend on their arguments alone: the time estimate, the font face,
 * the picture size and the link rewriting. KeyGate keeps state between calls, one bit per key, and
 * so has to see a page's keyboard messages in order. runWizard drives the pages through the
 * WizardPages interface and gathers their answers in one WizardOutcome.
 */
#include "installer/wizard/wizard_logic.h"

#include <cctype>
#include <cstdlib>

#include "foundation/logit.h"
#include "foundation/logger.h"

namespace wizard {
namespace {

const double kSecondsPerHour = 3600;
const double kSecondsPerMinute = 60;
const size_t kFolderChars = 259;

// Compares byte by byte and then requires both strings to end together, so "Japanese" does not
// match "Japan". The casts matter because tolower is undefined for negative char values.
bool sameIgnoringCase(const std::string& a, const char* b) {
    std::string::size_type i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return i == a.size() && b[i] == '\0';
}

}  // namespace

Estimate estimateRemaining(double elapsedSeconds, long long bytesDone, long long total) {
    Estimate estimate;
    // Also keeps the two divisions below from dividing by zero.
    if (bytesDone <= 0 || total <= 0) return estimate;
    estimate.shown = true;
    const long long left = total > bytesDone ? total - bytesDone : 0;
    // Time per byte so far, times the bytes left. With 100 bytes of 3800 done in 100 seconds, 3700
    // seconds remain, which split into 1 hour, 1 minute and 40 seconds.
    double remaining = elapsedSeconds / static_cast<double>(bytesDone) * static_cast<double>(left);
    if (remaining < 0) remaining = 0;
    // When nothing is left the position is fixed at 100; otherwise 1500 bytes of an announced 1000
    // would give 150.
    estimate.position = static_cast<int>(left == 0 ? 100 : bytesDone * 100 / total);
    // The comparison is strict, so exactly 3600 seconds stays 60 minutes and exactly 60 seconds
    // stays 60 seconds.
    if (remaining > kSecondsPerHour) {
        estimate.hours = static_cast<int>(remaining / kSecondsPerHour);
        remaining -= estimate.hours * kSecondsPerHour;
    }
    if (remaining > kSecondsPerMinute) {
        estimate.minutes = static_cast<int>(remaining / kSecondsPerMinute);
        remaining -= estimate.minutes * kSecondsPerMinute;
    }
    estimate.seconds = remaining;
    if (estimate.hours > 0) {
        estimate.stringId = estimate.hours == 1 ? kEstimateOneHour : kEstimateHours;
    } else if (estimate.minutes <= 0) {
        estimate.stringId = kEstimateSeconds;
    } else {
        estimate.stringId = kEstimateMinutes;
    }
    return estimate;
}

std::string fontFaceFor(const std::string& country, int osLevel) {
    if (sameIgnoringCase(country, "Japan")) return "MS UI Gothic";
    // Korea and China fall through to the last return at every level. Taiwan gets that same face
    // from inside the branch.
    if (osLevel >= 2 && !sameIgnoringCase(country, "Korea") &&
        !sameIgnoringCase(country, "China")) {
        return sameIgnoringCase(country, "Taiwan") ? "Dovra Sans" : "Segoe UI";
    }
    return "Dovra Sans";
}

int nearestPictureScale(int dpi) {
    const int wanted = dpi * 100 / 96;
    int nearest = kPictureScales[0];
    for (int scale : kPictureScales) {
        // With <= a tie goes to the later entry, which is the larger one as long as kPictureScales
        // is ascending. 120 dpi gives 125, equally far from 100 and 150, so 150 is taken.
        if (std::abs(scale - wanted) <= std::abs(nearest - wanted)) nearest = scale;
    }
    return nearest;
}

bool rewriteLinkTags(const std::wstring& text, const std::wstring& url, std::wstring& result) {
    const std::wstring open = L"<l>";
    const std::wstring close = L"</l>";
    const std::wstring::size_type begin = text.find(open);
    const std::wstring::size_type end = text.find(close);
    // Returns before result is assigned, so a refused text leaves the caller's string unchanged.
    if (begin == std::wstring::npos || end == std::wstring::npos || end < begin) return false;
    // For "<l>Go</l>" begin is 0 and end is 5, so the middle piece starts at 3 and is 5 - 0 - 3 =
    // 2 characters long. Only the first pair of tags is replaced.
    result = text.substr(0, begin) + L"<A HREF=\"" + url + L"\">" +
             text.substr(begin + open.size(), end - begin - open.size()) + L"</A>" +
             text.substr(end + close.size());
    return true;
}

bool KeyGate::admit(Kind kind, unsigned key, bool wasDown) {
    switch (kind) {
        case Kind::kDown:
            // Keys beyond the 256 tracked bits are let through, since the bitset has no place for
            // them.
            if (key >= pressedHere_.size()) return true;
            if (wasDown && !pressedHere_.test(key)) return false;  // held since another page
            pressedHere_.set(key);
            return true;
        case Kind::kUp:
            if (key >= pressedHere_.size()) return true;
            if (!pressedHere_.test(key)) return false;
            // Clearing the bit means a further release without a new press is refused.
            pressedHere_.reset(key);
            return true;
        case Kind::kChar:
            // A character is posted to the window that had the focus when its
            // key went down, so one from another page dies with that page.
            return true;
    }
    return false;
}

// Loops between the two pages until one of them ends the wizard. dlgStatus also steers the loop:
// kBack, set by the Change Folder page, makes the next pass start with the welcome page. The first
// pass skips it because dlgStatus starts as kNext.
WizardOutcome runWizard(WizardPages& pages, bool changeFolderRequested) {
    WizardOutcome outcome;
    bool changeFolder = changeFolderRequested;
    for (;;) {
        if (outcome.dlgStatus == kBack) {
            changeFolder = true;  // Back comes from the Change Folder page
            const int welcome = pages.showWelcome(changeFolder);
            if (welcome != kNext) {
                outcome.dlgStatus = welcome;
                if (welcome == kCancel) {
                    logit("The user cancelled from Welcome dialog.");
                    outcome.resultCode = kExitWelcomeCancelled;
                } else {
                    // No answer from the person: the installation cannot go on.
                    LOG_ERROR("The welcome page could not be shown (result " << welcome << ")");
                    outcome.resultCode = kExitChangeFolderCancelled;
                }
                break;
            }
            outcome.dlgStatus = kNext;
        }
        // Reached with kNext, either at the start or after a welcome page whose box was unticked,
        // so the wizard ends with no folder chosen.
        if (!changeFolder) break;
        std::string folder;
        const int page = pages.showChangeFolder(folder);
        if (page == kNext) {
            outcome.folder = folder.substr(0, kFolderChars);
            outcome.folderChosen = true;
            outcome.dlgStatus = kNext;
            break;
        }
        if (page == kBack) {
            outcome.dlgStatus = kBack;
            continue;
        }
        outcome.resultCode = kExitChangeFolderCancelled;
        // The page's own result is passed on, so a caller can tell a cancel (2) from a page that
        // failed (-1, for example) although both carry the same exit code.
        outcome.dlgStatus = page;
        if (page == kCancel) {
            logit("The user cancelled from Change Folder dialog.");
        } else {
            LOG_ERROR("The Change Folder page could not be shown (result " << page << ")");
        }
        break;
    }
    return outcome;
}

}  // namespace wizard
