// The completion panes made from the program's own templates and strings,
// modeless, their layouts read back and their buttons pressed by message.
#include "foundation/win.h"

#include <gtest/gtest.h>

#include <string>

#include "installer/completion/plugin_dialog_win.h"
#include "installer/completion/restore_security_dialog_win.h"
#include "installer/completion/setup_complete_win.h"
#include "installer/wizard/dialog_look_win.h"
#include "resources/resource_ids.h"

namespace {

// Reads the control's own style bit. IsWindowVisible would also depend on the parent window being
// visible. An id without a control reads as not shown, because the style of a null window is 0.
bool shown(HWND dialog, int id) {
    return (GetWindowLongW(GetDlgItem(dialog, id), GWL_STYLE) & WS_VISIBLE) != 0;
}

// Text beyond 511 characters would be cut, so longer strings cannot be compared with this.
std::wstring text(HWND dialog, int id) {
    wchar_t buffer[512] = {};
    GetDlgItemTextW(dialog, id, buffer, 512);
    return buffer;
}

// SendMessageW returns only after the dialog has handled the click, so the next line of a test can
// already check its effect.
void press(HWND dialog, int id) { SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

// The normal and the sponsor layout each have their own icon and line, and exactly one pair must
// be visible.
TEST(CompletionPanesTest, CompletePaneLayoutFollowsTheData) {
    struct Case {
        const char* name;
        bool sponsorInstalled;
        const char* code;
        bool sponsorLayout;
        UINT line;  // string of the visible success line
    };
    // "sp12" checks that case does not matter. "SP13" is an installed sponsor that still gets the
    // normal layout and the ordinary success line.
    const Case cases[] = {
        {"no sponsor", false, "", false, IDS_SETUP_COMPLETE_LINE},
        {"SP11", true, "SP11", true, IDS_SPONSOR_LINE_GUARD},
        {"sp12", true, "sp12", true, IDS_SPONSOR_LINE_EXTENSIONS},
        {"SP14", true, "SP14", true, IDS_SPONSOR_LINE_EXTENSIONS},
        {"SP13", true, "SP13", false, IDS_SETUP_COMPLETE_LINE},
    };
    // A new data object and pane for each row, so nothing carries over from the row before.
    for (const Case& c : cases) {
        completion::SetupCompleteData data;
        data.sponsorInstalled = c.sponsorInstalled;
        data.sponsorCode = c.code;
        CSetupComplete pane(data);
        const HWND window = pane.Create(nullptr);
        ASSERT_NE(nullptr, window) << c.name;
        EXPECT_EQ(!c.sponsorLayout, shown(window, IDC_COMPLETE_ICON)) << c.name;
        EXPECT_EQ(!c.sponsorLayout, shown(window, IDC_COMPLETE_LINE)) << c.name;
        EXPECT_EQ(c.sponsorLayout, shown(window, IDC_COMPLETE_SPONSOR_ICON)) << c.name;
        EXPECT_EQ(c.sponsorLayout, shown(window, IDC_COMPLETE_SPONSOR_LINE)) << c.name;
        EXPECT_FALSE(shown(window, IDC_COMPLETE_SPARE_ICON)) << c.name;
        EXPECT_FALSE(shown(window, IDC_COMPLETE_SPARE)) << c.name;
        // Reads the line of the layout that should be visible; the hidden one is not compared.
        const int line = c.sponsorLayout ? IDC_COMPLETE_SPONSOR_LINE : IDC_COMPLETE_LINE;
        // The expected text comes from the string resources by id, so rewording a string does not
        // break the test.
        EXPECT_EQ(wizard::loadText(c.line), text(window, line)) << c.name;
        // No Back, verify sentence, security sentence or restart box by default.
        for (int id : {IDC_BACK, IDC_COMPLETE_VERIFY, IDC_COMPLETE_SECURITY,
                       IDC_COMPLETE_SECURITY_LINK, IDC_COMPLETE_RESTART, IDC_COMPLETE_SAVE_NOTE}) {
            EXPECT_FALSE(shown(window, id)) << c.name << " " << id;
        }
        // No button is pressed in this test, so the window has to be removed by hand before the
        // next row.
        pane.Destroy();
    }
}

// The pane writes the check box back into the caller's data even when it is left with Back, so the
// choice is still there when the pane is shown again.
TEST(CompletionPanesTest, BackKeepsTheRestartChoice) {
    completion::SetupCompleteData data;
    data.showBack = true;
    data.showVerifyText = true;
    data.showMedToHigh = true;
    data.restartShown = true;
    data.restartChecked = false;
    CSetupComplete pane(data);
    const HWND window = pane.Create(nullptr);
    ASSERT_NE(nullptr, window);
    for (int id : {IDC_BACK, IDC_COMPLETE_VERIFY, IDC_COMPLETE_SECURITY, IDC_COMPLETE_SECURITY_LINK,
                   IDC_COMPLETE_RESTART, IDC_COMPLETE_SAVE_NOTE}) {
        EXPECT_TRUE(shown(window, id)) << id;
    }
    // The box starts from restartChecked, here false, which is not the default; a pane that
    // ignored the data would fail.
    EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(window, IDC_COMPLETE_RESTART));
    // Changes the box without a click message, so the pane has to read its state when the button
    // is pressed.
    CheckDlgButton(window, IDC_COMPLETE_RESTART, BST_CHECKED);
    press(window, IDC_BACK);
    EXPECT_TRUE(data.restartChecked);
    EXPECT_FALSE(IsWindow(window));
}

// Two panes in turn share one state object: what the first stores on OK must appear as the
// starting tick of the second.
TEST(CompletionPanesTest, RestorePaneKeepsTheBoxInTheState) {
    completion::RestoreSecurityState state;
    state.restorePrompts = false;
    state.showBack = false;
    CRestoreSecurityDialog pane(state);
    HWND window = pane.Create(nullptr);
    ASSERT_NE(nullptr, window);
    EXPECT_FALSE(shown(window, IDC_BACK));
    EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(window, IDC_RESTORE_CHECK));
    // Looks only for the link's target word, so the sentence around it can change.
    EXPECT_NE(std::wstring::npos, text(window, IDC_RESTORE_LINK).find(L"restoresecurityprompts"));
    CheckDlgButton(window, IDC_RESTORE_CHECK, BST_CHECKED);
    press(window, IDOK);
    EXPECT_TRUE(state.restorePrompts);

    // Only the Back button is switched on here. The tick expected below comes from the first
    // pane's write to restorePrompts.
    state.showBack = true;
    CRestoreSecurityDialog again(state);
    window = again.Create(nullptr);
    ASSERT_NE(nullptr, window);
    EXPECT_TRUE(shown(window, IDC_BACK));
    EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(window, IDC_RESTORE_CHECK));
    again.Destroy();
}

// The order matters: the window must survive Esc first, since OK then closes it.
TEST(CompletionPanesTest, PluginPaneOnlyGoesOn) {
    CTekoPluginDialog pane;
    const HWND window = pane.Create(nullptr);
    ASSERT_NE(nullptr, window);
    press(window, IDCANCEL);  // Esc
    EXPECT_TRUE(IsWindow(window)) << "Esc does nothing";
    press(window, IDOK);
    EXPECT_FALSE(IsWindow(window));
}

}  // namespace
