// The decisions of the wizard dialogs that need no window: the download
// dialog's estimate of the time left, the dialogs' font face, the size of
// picture to draw at a DPI, the rewriting of a link text into a SysLink anchor, and the wizard loop
// of the main flow (welcome page, Change Folder page, Back and Cancel).
#pragma once

#include <bitset>
#include <string>

#include "installer/common/exit_codes.h"

namespace wizard {

// String ids of the estimate texts.
const unsigned kEstimateHours = 2007;    // "... %d hours %d min %.0f sec"
const unsigned kEstimateOneHour = 2008;  // "... %d hour %d min %.0f sec"
const unsigned kEstimateMinutes = 2009;  // "... %d min %.0f sec"
const unsigned kEstimateSeconds = 2010;  // "... %.0f sec"

// What the download dialog's timer shows.
struct Estimate {
    bool shown = false;     // false before the first byte or without a known size
    unsigned stringId = 0;  // one of the four texts above
    int hours = 0;
    int minutes = 0;
    double seconds = 0;  // what is left below a minute, formatted "%.0f"
    int position = 0;    // progress bar position, 0 to 100
};

// The estimate after `elapsedSeconds` of download with `bytesDone` of `total`
// bytes fetched: the time left at the rate so far. A body longer than its
// announced size counts as finished (nothing left, position 100).
Estimate estimateRemaining(double elapsedSeconds, long long bytesDone, long long total);

// The dialogs' font face for the system's country (English name, compared
// without regard to case) and the OS level (2 = Windows Vista).
std::string fontFaceFor(const std::string& country, int osLevel);

// The sizes the pictures are drawn at, in per cent of their size at 96 DPI.
const int kPictureScales[] = {100, 150, 200};

// The drawn size nearest to a display of `dpi` dots per inch: scaling a picture
// down from it, or slightly up, keeps its edges as sharp as the text beside it.
// Halfway between two sizes the larger is taken (scaling down loses less).
int nearestPictureScale(int dpi);

// `text` with its "<l>" and "</l>" replaced by an anchor to `url`; false (text
// left alone) when either tag is missing or the close tag comes first.
bool rewriteLinkTags(const std::wstring& text, const std::wstring& url, std::wstring& result);

// Which keyboard messages a page answers. A key pressed on one page (Enter
// on Install) may still be held, repeat or be released once the next page is
// up; those messages were meant for the page before and must not press the
// next page's default button. A page answers a key's repeat and release only
// when it saw that key's first press itself.
class KeyGate {
  public:
    enum class Kind { kDown, kUp, kChar };
    // True when the page should see the message. `key` is the virtual key
    // (kDown, kUp); `wasDown` is the message's previous-key-state bit (kDown).
    bool admit(Kind kind, unsigned key, bool wasDown);

  private:
    std::bitset<256> pressedHere_;
};

// Results of the wizard's pages.
const int kNext = 1;     // Install on the welcome page, Next on Change Folder
const int kCancel = 2;   // Cancel, confirmed by the user
const int kBack = 1029;  // Back on the Change Folder page

// The pages the wizard loop shows; each returns the id that ended it.
class WizardPages {
  public:
    virtual ~WizardPages() = default;
    // The welcome page, its check box preset to `changeFolder` and left as the
    // user left it.
    virtual int showWelcome(bool& changeFolder) = 0;
    // The Change Folder page; `folder` receives the chosen folder on Next.
    virtual int showChangeFolder(std::string& folder) = 0;
};

struct WizardOutcome {
    int dlgStatus = kNext;  // kNext: install
    int resultCode = 0;     // -20 when Change Folder was cancelled
    bool folderChosen = false;
    std::string folder;  // the chosen folder (at most 259 characters)
};

// The wizard after the download: the welcome page was shown inside the
// download dialog, which asked for the Change Folder page when
// `changeFolderRequested`. Back from Change Folder shows the welcome page
// again with its box ticked; Cancel on Change Folder ends with -20; a
// cancelled welcome page ends with dlgStatus 2 and result 0. A page that
// could not be shown (any other result) is no answer: it ends the wizard
// with -20 and an ERROR record.
WizardOutcome runWizard(WizardPages& pages, bool changeFolderRequested);

}  // namespace wizard
