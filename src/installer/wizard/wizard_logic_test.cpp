/*
 * Checks the wizard's rules without opening a window. The estimate, font, scale and link tests
 * feed tables or single values to the plain functions, many of them chosen at the edges where a
 * result changes. The key tests replay message sequences against a fresh KeyGate. The loop tests
 * hand runWizard a ScriptedPages object, which answers from prepared lists and records the calls,
 * so that both the outcome and the pages shown can be compared.
 */
#include "installer/wizard/wizard_logic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wizard {
namespace {

// The rows sit on and beside the limits: 3600 must stay 60 minutes and 60 must stay 60 seconds,
// while 61 becomes 1 minute 1 second. 7322 is 2 * 3600 + 2 * 60 + 2 and so needs the plural hours
// text.
TEST(EstimateTest, SplitsTheTimeLeftAsTheTextsExpect) {
    struct Case {
        double remaining;
        unsigned stringId;
        int hours;
        int minutes;
        double seconds;
    };
    // One second per byte so far, 100 bytes done: the time left is the bytes left.
    const Case cases[] = {
        {3700, kEstimateOneHour, 1, 1, 40}, {59, kEstimateSeconds, 0, 0, 59},
        {3600, kEstimateMinutes, 0, 60, 0}, {60, kEstimateSeconds, 0, 0, 60},
        {61, kEstimateMinutes, 0, 1, 1},    {7322, kEstimateHours, 2, 2, 2},
        {0, kEstimateSeconds, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The total is the 100 bytes already done plus the wanted remainder, so a row of 3700
        // passes a total of 3800.
        const Estimate e = estimateRemaining(100, 100, 100 + static_cast<long long>(c.remaining));
        // Adds the row's time to a failure message, since the expectations below do not name it.
        SCOPED_TRACE(c.remaining);
        EXPECT_TRUE(e.shown);
        EXPECT_EQ(c.stringId, e.stringId);
        EXPECT_EQ(c.hours, e.hours);
        EXPECT_EQ(c.minutes, e.minutes);
        EXPECT_DOUBLE_EQ(c.seconds, e.seconds);
    }
}

// A default Estimate comes back in both cases: no bytes means no rate, and no total means no
// remainder.
TEST(EstimateTest, NothingBeforeTheFirstByteOrWithoutASize) {
    EXPECT_FALSE(estimateRemaining(10, 0, 1000).shown);
    EXPECT_FALSE(estimateRemaining(10, 500, 0).shown);
}

// Covers the percentage: 250 * 100 / 1000 is 25. For the large file the product is
// 300,000,000,000, which needs the 64-bit arithmetic.
TEST(EstimateTest, PositionFollowsTheBytesAndNeverPassesTheEnd) {
    EXPECT_EQ(25, estimateRemaining(1, 250, 1000).position);
    EXPECT_EQ(100, estimateRemaining(1, 1000, 1000).position);
    // Files beyond 2 GiB keep their position right.
    EXPECT_EQ(50, estimateRemaining(1, 3000000000LL, 6000000000LL).position);
    // A server that sends more than it announced: finished, no negative time.
    const Estimate longer = estimateRemaining(10, 1500, 1000);
    // 1500 bytes of 1000 leave nothing to fetch, so the position is held at 100 and the text is
    // the seconds one with 0.
    EXPECT_EQ(100, longer.position);
    EXPECT_EQ(kEstimateSeconds, longer.stringId);
    EXPECT_DOUBLE_EQ(0, longer.seconds);
}

// "JAPAN" and "china" check that case is ignored, and "Japanese" that a longer name is not taken
// for Japan. The United States rows show the change of face between levels 1 and 2, and the empty
// country is treated like any unlisted one.
TEST(FontFaceTest, FollowsTheSystemCountryAndWindowsVersion) {
    struct Case {
        const char* country;
        int osLevel;
        const char* face;
    };
    const Case cases[] = {
        {"Japan", 1, "MS UI Gothic"},       {"JAPAN", 6, "MS UI Gothic"},
        {"United States", 1, "Dovra Sans"}, {"United States", 2, "Segoe UI"},
        {"Germany", 6, "Segoe UI"},         {"Korea", 3, "Dovra Sans"},
        {"china", 3, "Dovra Sans"},         {"Taiwan", 3, "Dovra Sans"},
        {"Japanese", 3, "Segoe UI"},        {"", 3, "Segoe UI"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.face, fontFaceFor(c.country, c.osLevel)) << c.country << " " << c.osLevel;
    }
}

// The rows at 120 and 168 dpi are exact ties (125 and 175 per cent) and must go to the larger
// size. 110 dpi gives 114, which is nearer to 100, and 72 and 288 dpi lie outside the table and
// take its ends.
TEST(PictureScaleTest, TheNearestDrawnSizeForTheDisplay) {
    const struct {
        int dpi;
        int scale;
    } cases[] = {
        {72, 100},  {96, 100},  {110, 100}, {120, 150}, {144, 150},
        {160, 150}, {168, 200}, {192, 200}, {288, 200},
    };
    for (const auto& c : cases) EXPECT_EQ(c.scale, nearestPictureScale(c.dpi)) << c.dpi << " dpi";
}

TEST(LinkTagsTest, RewritesThePairIntoAnAnchor) {
    std::wstring out;
    ASSERT_TRUE(rewriteLinkTags(L"Click Install to accept the <l>license agreement</l> now.",
                                L"https://www.teko.example/license", out));
    EXPECT_EQ(
        L"Click Install to accept the <A HREF=\"https://www.teko.example/license\">license "
        L"agreement</A> now.",
        out);
    // Here the tags are the whole text, so the pieces before and after the anchor are empty.
    ASSERT_TRUE(rewriteLinkTags(L"<l>Go</l>", L"u", out));
    EXPECT_EQ(L"<A HREF=\"u\">Go</A>", out);
}

TEST(LinkTagsTest, RefusesTextsWithoutBothTagsInOrder) {
    for (const wchar_t* text : {L"no tags", L"<l>open only", L"close only</l>", L"</l>x<l>"}) {
        // Filled beforehand so that the last expectation can tell an untouched result from one
        // that was cleared.
        std::wstring out = L"untouched";
        EXPECT_FALSE(rewriteLinkTags(text, L"u", out)) << text;
        EXPECT_EQ(L"untouched", out);
    }
}

// Pages that answer from a script and record what they were asked.
class ScriptedPages : public WizardPages {
  public:
    // One answer for each expected call, in order. A page shown more often than scripted makes
    // at() throw, which fails the test.
    std::vector<int> welcomeAnswers;
    std::vector<int> folderAnswers;
    std::vector<bool> welcomePresets;
    int changeFolderShown = 0;

    // Leaves changeFolder as it was passed in, like a user who does not touch the box.
    int showWelcome(bool& changeFolder) override {
        // Recorded first, so the size less one is the index of this call's answer.
        welcomePresets.push_back(changeFolder);
        const int answer = welcomeAnswers.at(welcomePresets.size() - 1);
        return answer;
    }
    int showChangeFolder(std::string& folder) override {
        const int answer = folderAnswers.at(static_cast<size_t>(changeFolderShown++));
        // The folder is filled in only for kNext, as WizardPages describes.
        if (answer == kNext) folder = "C:\\Chosen\\";
        return answer;
    }
};

// Each step gives a message and whether the gate should let it through. The steps of a case depend
// on one another, because a press sets the bit that later repeats and releases are checked
// against. The Alt case shows that keys are tracked separately: the letter is answered although
// Alt's own messages are refused.
TEST(KeyGateTest, AnswersOnlyKeysFirstPressedOnThePage) {
    using Kind = KeyGate::Kind;
    const unsigned kEnter = 0x0D;
    const unsigned kSpace = 0x20;
    const unsigned kAlt = 0x12;
    struct Step {
        Kind kind;
        unsigned key;
        bool wasDown;
        bool admitted;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"Enter held from the page before: repeat and release are dropped",
         {{Kind::kDown, kEnter, true, false}, {Kind::kUp, kEnter, false, false}}},
        {"Enter pressed here: press, repeat, character and release",
         {{Kind::kDown, kEnter, false, true},
          {Kind::kDown, kEnter, true, true},
          {Kind::kChar, '\r', false, true},
          {Kind::kUp, kEnter, false, true},
          {Kind::kUp, kEnter, false, false}}},
        {"Space released here after a press elsewhere does not click",
         {{Kind::kUp, kSpace, false, false},
          {Kind::kDown, kSpace, false, true},
          {Kind::kUp, kSpace, false, true}}},
        {"an access key: Alt held from before, the letter pressed here",
         {{Kind::kDown, kAlt, true, false},
          {Kind::kDown, 'I', false, true},
          {Kind::kChar, 'i', false, true},
          {Kind::kUp, 'I', false, true},
          {Kind::kUp, kAlt, false, false}}},
    };
    for (const auto& c : cases) {
        // A new gate for each case stands for a page that has just opened and has seen no key.
        KeyGate gate;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            EXPECT_EQ(step.admitted, gate.admit(step.kind, step.key, step.wasDown))
                << c.name << ", step " << i;
        }
    }
}

// Both answer lists are empty, so showing either page would throw. The loop has to leave at its
// first check with the default outcome.
TEST(WizardLoopTest, WithoutAChangeOfFolderItInstallsAtOnce) {
    ScriptedPages pages;
    const WizardOutcome outcome = runWizard(pages, false);
    EXPECT_EQ(kNext, outcome.dlgStatus);
    EXPECT_EQ(0, outcome.resultCode);
    EXPECT_FALSE(outcome.folderChosen);
    EXPECT_EQ(0, pages.changeFolderShown);
    EXPECT_TRUE(pages.welcomePresets.empty());
}

TEST(WizardLoopTest, NextOnChangeFolderTakesTheFolder) {
    ScriptedPages pages;
    pages.folderAnswers = {kNext};
    const WizardOutcome outcome = runWizard(pages, true);
    EXPECT_EQ(kNext, outcome.dlgStatus);
    EXPECT_TRUE(outcome.folderChosen);
    EXPECT_EQ("C:\\Chosen\\", outcome.folder);
}

// Back is answered twice before Next, so Change Folder appears three times with a welcome page
// after each Back. Both presets must be true because runWizard ticks the box itself before showing
// that page.
TEST(WizardLoopTest, BackShowsTheWelcomePageWithItsBoxTicked) {
    ScriptedPages pages;
    pages.folderAnswers = {kBack, kBack, kNext};
    pages.welcomeAnswers = {kNext, kNext};
    const WizardOutcome outcome = runWizard(pages, true);
    EXPECT_EQ(kNext, outcome.dlgStatus);
    EXPECT_EQ((std::vector<bool>{true, true}), pages.welcomePresets);
    EXPECT_EQ(3, pages.changeFolderShown);
    EXPECT_TRUE(outcome.folderChosen);
}

// The scripted pages cannot change the box, so this subclass does it. After Back the welcome page
// returns kNext with the box cleared, and the loop must end without showing Change Folder a second
// time.
TEST(WizardLoopTest, UntickingTheBoxAfterBackInstallsWithoutAFolder) {
    class Untick : public ScriptedPages {
        int showWelcome(bool& changeFolder) override {
            changeFolder = false;
            return kNext;
        }
    } pages;
    pages.folderAnswers = {kBack};
    const WizardOutcome outcome = runWizard(pages, true);
    EXPECT_EQ(kNext, outcome.dlgStatus);
    EXPECT_FALSE(outcome.folderChosen);
    EXPECT_EQ(1, pages.changeFolderShown);
}

// Cancelling here gives the exit code -20, unlike the cancelled welcome page in the next test,
// which gives 0.
TEST(WizardLoopTest, CancelOnChangeFolderEndsWithMinus20) {
    ScriptedPages pages;
    pages.folderAnswers = {kCancel};
    const WizardOutcome outcome = runWizard(pages, true);
    EXPECT_EQ(kCancel, outcome.dlgStatus);
    EXPECT_EQ(kExitChangeFolderCancelled, outcome.resultCode);
}

// Goes Back first because runWizard shows the welcome page only after a Back.
TEST(WizardLoopTest, CancelOnTheSecondWelcomePageEndsWithoutAnError) {
    ScriptedPages pages;
    pages.folderAnswers = {kBack};
    pages.welcomeAnswers = {kCancel};
    const WizardOutcome outcome = runWizard(pages, true);
    EXPECT_EQ(kCancel, outcome.dlgStatus);
    EXPECT_EQ(0, outcome.resultCode);
    EXPECT_FALSE(outcome.folderChosen);
}

// Tries the failure on each page in turn. The page's result must come out unchanged as dlgStatus,
// together with the failing exit code, so that it is not mistaken for a user's cancel on the
// welcome page, which ends with 0.
TEST(WizardLoopTest, APageThatCannotBeShownEndsTheWizardAsAFailure) {
    // -1: the dialog could not be made; 0: it ended without an answer.
    for (const int failed : {-1, 0}) {
        ScriptedPages folderFails;
        folderFails.folderAnswers = {failed};
        WizardOutcome outcome = runWizard(folderFails, true);
        EXPECT_EQ(failed, outcome.dlgStatus);
        EXPECT_EQ(kExitChangeFolderCancelled, outcome.resultCode);

        // A second object is needed because the first has already used up its script.
        ScriptedPages welcomeFailsAfterBack;
        welcomeFailsAfterBack.folderAnswers = {kBack};
        welcomeFailsAfterBack.welcomeAnswers = {failed};
        outcome = runWizard(welcomeFailsAfterBack, true);
        EXPECT_EQ(failed, outcome.dlgStatus);
        EXPECT_EQ(kExitChangeFolderCancelled, outcome.resultCode) << "never an exit 0";
        EXPECT_FALSE(outcome.folderChosen);
    }
}

}  // namespace
}  // namespace wizard
