/*
 * Checks the completion decisions without windows or a registry. FakeFacts stands in for the
 * machine's answers, so each table row can set flags, bitness and connection freely. The pane walk
 * is tested through play, which feeds scripted results to runPaneSequence and returns the indexes
 * in the order they were shown. The table tests pass the case to each expectation as a message, so
 * a failure names its row.
 */
#include "installer/completion/completion_logic.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using completion::SetupCompleteData;

// The defaults, a 32-bit view with a connection and no flags, let the verify sentence through; a
// case changes only what it is about.
class FakeFacts : public completion::CompletionFacts {
  public:
    std::set<std::string> flags;
    bool view32 = true;
    bool connected = true;
    // Records each flag name asked for, so a test can tell "not asked" from "asked and not set".
    std::vector<std::string> asked;

    bool restartFlagSet(const char* name) override {
        asked.push_back(name);
        return flags.count(name) != 0;
    }
    bool use32BitView() override { return view32; }
    bool isConnected() override { return connected; }
};

// Each row gives the inputs first, then the four expected fields in the order ie, firefox,
// restartShown, verifyText.
TEST(InitSetupCompleteDataTest, RestartFlagsBitnessAndConnectionDecideTheLastPane) {
    struct Case {
        const char* name;
        std::set<std::string> flags;
        bool view32;
        bool connected;
        bool showVerifyPage;
        bool ie, firefox, restartShown, verifyText;
    };
    // Every row but the second asks for the verify page, so a false verifyText in the others comes
    // from the flag, the connection or the bitness.
    const Case cases[] = {
        {"plain", {}, true, true, true, false, false, false, true},
        {"verify page not asked for", {}, true, true, false, false, false, false, false},
        {"IE flag", {"IERESTART"}, true, true, true, true, false, true, false},
        {"Firefox flag", {"FIREFOXRESTART"}, true, true, true, false, true, true, false},
        {"both flags", {"IERESTART", "FIREFOXRESTART"}, true, true, true, true, true, true, false},
        {"offline", {}, true, false, true, false, false, false, false},
        {"native 64-bit ignores the flags",
         {"IERESTART", "FIREFOXRESTART"},
         false,
         true,
         true,
         false,
         false,
         false,
         false},
    };
    for (const Case& c : cases) {
        FakeFacts facts;
        facts.flags = c.flags;
        facts.view32 = c.view32;
        facts.connected = c.connected;
        SetupCompleteData data;
        // The opposite of the default, so the check for true below fails if InitSetupCompleteData
        // stops resetting the data.
        data.restartChecked = false;  // overwritten by the initial values
        completion::InitSetupCompleteData(data, true, c.showVerifyPage, false, 0, facts);
        EXPECT_EQ(c.ie, data.ieRestart) << c.name;
        EXPECT_EQ(c.firefox, data.firefoxRestart) << c.name;
        EXPECT_EQ(c.restartShown, data.restartShown) << c.name;
        EXPECT_EQ(c.verifyText, data.showVerifyText) << c.name;
        EXPECT_TRUE(data.restartChecked) << c.name;
        EXPECT_TRUE(data.showBack) << c.name;
        EXPECT_FALSE(data.showMedToHigh) << c.name;
        // Looking at the result alone would not show this: the flags must not be read at all in a
        // native 64-bit process.
        if (!c.view32) {
            EXPECT_TRUE(facts.asked.empty()) << c.name;
        }
    }
}

// Covers three separate outcomes of one number: whether a sponsor counts as installed, which
// layout is taken and which line is named.
TEST(InitSetupCompleteDataTest, SponsorResultPicksLayoutAndLine) {
    struct Case {
        int result;
        bool installed;
        bool sponsorLayout;
        unsigned line;
    };
    // 13 and 15 have a line but no sponsor layout. 3 is positive, so it counts as installed and
    // gives "SP3", yet it has neither layout nor line.
    const Case cases[] = {
        {0, false, false, 0},    {-1, false, false, 0},   {11, true, true, 2064},
        {12, true, true, 2065},  {13, true, false, 2065}, {14, true, true, 2065},
        {15, true, false, 2065}, {3, true, false, 0},
    };
    for (const Case& c : cases) {
        FakeFacts facts;
        SetupCompleteData data;
        completion::InitSetupCompleteData(data, false, true, true, c.result, facts);
        EXPECT_EQ(c.installed, data.sponsorInstalled) << c.result;
        EXPECT_EQ(c.installed ? "SP" + std::to_string(c.result) : "", data.sponsorCode) << c.result;
        EXPECT_EQ(c.sponsorLayout, completion::usesSponsorLayout(data)) << c.result;
        // Without an accepted offer the code stays empty, and the line is not compared.
        if (c.installed) {
            EXPECT_EQ(c.line, completion::sponsorLineId(data.sponsorCode));
        }
    }
    // The codes built from a number are upper case, so lower case has to be tried by hand.
    EXPECT_EQ(2064u, completion::sponsorLineId("sp11"));
    SetupCompleteData lower;
    lower.sponsorInstalled = true;
    lower.sponsorCode = "sp12";
    EXPECT_TRUE(completion::usesSponsorLayout(lower));
}

// Plays a pane sequence: each pane answers from its own script in turn.
std::vector<size_t> play(size_t count, std::vector<std::vector<int>> scripts) {
    std::vector<size_t> shown;
    // One position per pane, so a pane shown again through Back gives its next answer instead of
    // repeating the first.
    std::vector<size_t> next(count, 0);
    completion::runPaneSequence(count, [&](size_t index) {
        shown.push_back(index);
        // Ends the run at the 51st pane shown, so a fault in the walk gives a failed comparison
        // and not a test that hangs.
        if (shown.size() > 50) return completion::kPaneClose;  // a runaway sequence
        const std::vector<int>& script = scripts[index];
        // A used-up script answers -1, which is none of the pane results and therefore ends the
        // sequence.
        const int answer = next[index] < script.size() ? script[next[index]] : -1;
        ++next[index];
        return answer;
    });
    return shown;
}

// In the first case pane 0 goes on, 1 goes on, 2 goes back, 1 goes back, 0 goes on, 1 goes on and
// 2 closes, which gives 0, 1, 2, 1, 0, 1, 2.
TEST(RunPaneSequenceTest, NextBackAndCloseWalkThePanes) {
    using completion::kPaneBack;
    using completion::kPaneClose;
    using completion::kPaneNext;
    // Plug-in, restore, complete: Back from the last and from the restore pane.
    EXPECT_EQ(
        (std::vector<size_t>{0, 1, 2, 1, 0, 1, 2}),
        play(3,
             {{kPaneNext, kPaneNext}, {kPaneNext, kPaneBack, kPaneNext}, {kPaneBack, kPaneClose}}));
    // The complete pane alone.
    EXPECT_EQ((std::vector<size_t>{0}), play(1, {{kPaneClose}}));
    // Back from the first pane leaves the sequence.
    EXPECT_EQ((std::vector<size_t>{0}), play(2, {{kPaneBack}, {kPaneClose}}));
    // Next past the last pane ends it.
    EXPECT_EQ((std::vector<size_t>{0, 1}), play(2, {{kPaneNext}, {kPaneNext}}));
    // A pane that cannot be made (-1) is not shown again.
    EXPECT_EQ((std::vector<size_t>{0, 1}), play(3, {{kPaneNext}, {-1}, {kPaneClose}}));
    // The failing pane is also the only one; it is still shown once.
    EXPECT_EQ((std::vector<size_t>{0}), play(1, {{-1}}));
    // With no panes the callback does not run, so the empty script list is not indexed.
    EXPECT_EQ((std::vector<size_t>{}), play(0, {}));
}

}  // namespace
