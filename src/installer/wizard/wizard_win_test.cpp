// The wizard's windows under the real user interface: texts from the string
// table, SysLink links, the fonts, the progress dialog's bar and worker, and
// the welcome page's answers.
#include "foundation/win.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>

#include "foundation/tstrings.h"
#include "installer/common/messages_win.h"
#include "installer/wizard/change_folder_win.h"
#include "installer/wizard/dialog_look_win.h"
#include "installer/wizard/dialog_win.h"
#include "installer/wizard/error_help_dialog_win.h"
#include "installer/wizard/setup_complete_error_win.h"
#include "installer/wizard/setup_progress_dialog_win.h"
#include "installer/wizard/welcome_dialog_win.h"
#include "platform/resources_win.h"
#include "platform/scoped_handle_win.h"
#include "progress/chunked_progress.h"
#include "progress/operation_sequence_win.h"
#include "progress/progress_updater_filter.h"
#include "resources/resource_ids.h"
#include "support/eventually_win.h"
#include "support/window_text_win.h"

namespace {

using testsupport::eventuallyDispatching;
using testsupport::windowText;

// A child window of a class, destroyed at the end of the test.
class ScopedWindow {
  public:
    // A popup needs no parent and, without WS_VISIBLE, stays hidden. If the class is not
    // registered the handle is null, and nothing is thrown.
    ScopedWindow(const wchar_t* className, const wchar_t* text)
        : window_(CreateWindowExW(0, className, text, WS_POPUP, 0, 0, 300, 40, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr)) {}
    ~ScopedWindow() {
        if (window_ != nullptr) DestroyWindow(window_);
    }
    HWND get() const { return window_; }

  private:
    HWND window_;
};

class WizardWinTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The SysLink and progress bar classes have to be registered before a window of either
        // class can be created. The language is then pinned to 1033, US English, because the tests
        // compare with English texts.
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LINK_CLASS | ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&controls);
        setResourceLanguage(1033);
    }
    // Sets the language again, so that a test that switches it does not affect the next one.
    void TearDown() override { setResourceLanguage(1033); }
};

TEST_F(WizardWinTest, TextsAreFormattedWideInTheUiLanguage) {
    // %s takes a wide string, as every caller passes.
    EXPECT_EQ(L"Are you sure you want to cancel Teko 1.8.0_40 installation?",
              FormatResourceText(IDS_CANCEL_QUESTION, L"1.8.0_40"));
    EXPECT_EQ(L"Error Code: 1603", FormatResourceText(IDS_ERROR_CODE, 1603));
    // Hours and minutes go in as integers and the seconds as a double; 1, 1 and 40.0 give "1 hour
    // 1 min 40 sec", without decimals.
    EXPECT_EQ(L"Estimated time left: 1 hour 1 min 40 sec",
              FormatResourceText(IDS_ESTIMATED_HOUR, 1, 1, 40.0));
    EXPECT_EQ(L"Unable to download https://update.teko.example/x.xml for installation.",
              FormatResourceText(IDS_UNABLE_TO_DOWNLOAD, L"https://update.teko.example/x.xml"));
}

TEST_F(WizardWinTest, SysLinkTagsBecomeAnAnchorToTheAddress) {
    ScopedWindow link(WC_LINK, L"<l>Click here</l> for more information.");
    ASSERT_NE(nullptr, link.get());
    wizard::MakeLink4SysLinkCtrl(link.get(), L"https://www.teko.example/data");
    EXPECT_EQ(L"<A HREF=\"https://www.teko.example/data\">Click here</A> for more information.",
              windowText(link.get()));
    // Asks the control for its link at index 0, as iLink is left zero. This proves that the
    // control parsed the anchor as a link, which the window text alone would not show.
    LITEM item = {};
    item.mask = LIF_ITEMINDEX | LIF_URL;
    ASSERT_TRUE(SendMessageW(link.get(), LM_GETITEM, 0, reinterpret_cast<LPARAM>(&item)));
    EXPECT_STREQ(L"https://www.teko.example/data", item.szUrl);

    // A text without tags stays as it is.
    ScopedWindow plain(WC_LINK, L"no link here");
    wizard::MakeLink4SysLinkCtrl(plain.get(), L"https://www.teko.example/");
    EXPECT_EQ(L"no link here", windowText(plain.get()));
    wizard::MakeLink4SysLinkCtrl(nullptr, L"https://www.teko.example/");  // logged only
}

TEST_F(WizardWinTest, FontsFollowTheSystemFaceAndTheDpi) {
    ScopedWindow window(L"STATIC", L"");
    wizard::DialogLook look;
    // The fonts are made for this window's DPI, so the expected heights below are computed from
    // the same window.
    look.create(window.get());
    const int dpi = wizard::dpiOf(window.get());
    struct Case {
        wizard::FontKind kind;
        int points;
        LONG weight;
        BYTE underline;
    };
    const Case cases[] = {{wizard::FontKind::kNormal10, 10, 500, 0},
                          {wizard::FontKind::kBold12, 12, 700, 0},
                          {wizard::FontKind::kSmall8, 8, 500, 0},
                          {wizard::FontKind::kUnderlined8, 8, 500, 1},
                          {wizard::FontKind::kBold11, 11, 700, 0}};
    for (const Case& c : cases) {
        LOGFONTA font = {};
        // The ANSI form of GetObject is used so that the face name arrives in narrow characters.
        ASSERT_NE(0, GetObjectA(look.font(c.kind), sizeof font, &font));
        // A negative lfHeight asks for a character height, and a point is 1/72 inch: 10 points at
        // 96 DPI give MulDiv(10, 96, 72) = 13, so -13.
        EXPECT_EQ(-MulDiv(c.points, dpi, 72), font.lfHeight);
        EXPECT_EQ(c.weight, font.lfWeight);
        EXPECT_EQ(c.underline, font.lfUnderline);
        EXPECT_EQ(wizard::systemFontFace(), font.lfFaceName);
    }
    // The same font is handed out until the look is released.
    EXPECT_EQ(look.font(wizard::FontKind::kBold12), look.font(wizard::FontKind::kBold12));
    EXPECT_NE(nullptr, look.background());
    look.release();
    EXPECT_EQ(nullptr, look.background());
}

TEST_F(WizardWinTest, ProgressDialogClampsAndMapsTwoPhasesOntoHalves) {
    CSetupProgressDialog dialog(1);  // no window: positions are only kept
    EXPECT_EQ(1000, dialog.getMaxValue());
    // A value above the maximum is cut to it: 1200 is kept as 1000.
    dialog.setValue(1200);
    EXPECT_EQ(1000, dialog.getValue());

    // Each filter maps a whole phase onto a start and a length on the dialog's scale: the first
    // covers 0 to 500, the second 500 to 1000.
    progress::ProgressUpdaterFilter first(dialog, 0, 500);
    progress::ProgressUpdaterFilter second(dialog, 500, 500);
    progress::ChunkedProgress phaseOne(progress::operationChunks(), first);
    // 20 / 135 of the 500 steps is 74.07, kept as 74.
    phaseOne.complete();  // operation 1: 20 of 135 seconds
    EXPECT_EQ(74, dialog.getValue());
    // Skipping to 0 finishes the phase, so the bar stands exactly at the end of the first half,
    // with no rounding left over.
    phaseOne.skipTo(0);
    EXPECT_EQ(500, dialog.getValue());
    progress::ChunkedProgress phaseTwo(progress::operationChunks(), second);
    // The same first operation now counts from the second filter's start: 500 + 74 = 574.
    phaseTwo.complete();
    EXPECT_EQ(574, dialog.getValue());
    phaseTwo.skipTo(0);
    EXPECT_EQ(1000, dialog.getValue());
}

TEST_F(WizardWinTest, WelcomePageKeepsTheBoxAndLinksTheLicence) {
    CWelcomeDialog dialog;
    // Set before Create, since the check box takes its first state from this member.
    dialog.changeFolder = true;
    const HWND window = dialog.Create(nullptr);
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(window, IDC_CHANGE_FOLDER_CHECK));
    EXPECT_EQ(L"Welcome to Teko", windowText(GetDlgItem(window, IDC_WELCOME_TITLE)));
    // Wine 8 shows an anchor set after WM_SETFONT as plain text; the text is checked.
    EXPECT_NE(std::wstring::npos,
              windowText(GetDlgItem(window, IDC_WELCOME_LICENSE_LINK))
                  .find(L"<A HREF=\"" + LoadResourceText(IDS_LICENSE_URL) + L"\">"));
    EXPECT_NE(std::wstring::npos,
              windowText(GetDlgItem(window, IDC_WELCOME_DATA_LINK))
                  .find(L"<A HREF=\"" + LoadResourceText(IDS_DATA_COLLECTION_URL) + L"\">"));
    // The box is changed only in the window; the member follows when the page is confirmed with
    // IDOK.
    CheckDlgButton(window, IDC_CHANGE_FOLDER_CHECK, BST_UNCHECKED);
    // SendMessageW returns after the page has handled the command, so the closed window and the
    // stored answer can be checked at once.
    SendMessageW(window, WM_COMMAND, IDOK, 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(dialog.changeFolder);
}

TEST_F(WizardWinTest, ErrorPagesShowTheirMessageAndCode) {
    CErrorHelpDialog help;
    // The message has to be chosen before Create, which fills the control with it.
    help.messageId = IDS_CONNECTION_SETTINGS;
    ASSERT_NE(nullptr, help.Create(nullptr));
    EXPECT_EQ(LoadResourceText(IDS_CONNECTION_SETTINGS),
              windowText(GetDlgItem(help.hwnd(), IDC_ERROR_HELP_MESSAGE)));
    const HWND address = GetDlgItem(help.hwnd(), IDC_ERROR_HELP_ADDRESS);
    EXPECT_EQ(LoadResourceText(IDS_DOWNLOAD_HELP_URL), windowText(address));
    // Without SS_NOTIFY a static control does not report clicks to its parent, and the address
    // could not act as a link.
    EXPECT_TRUE(GetWindowLongPtrW(address, GWL_STYLE) & SS_NOTIFY);
    help.Destroy();

    CSetupCompleteError incomplete;
    incomplete.errorCode = 1603;
    ASSERT_NE(nullptr, incomplete.Create(nullptr));
    EXPECT_EQ(L"Error Code: 1603", windowText(GetDlgItem(incomplete.hwnd(), IDC_ERROR_CODE)));
    incomplete.Destroy();
}

TEST_F(WizardWinTest, ProgressDialogFollowsTheMailboxUntilItIsDestroyed) {
    CSetupProgressDialog dialog(0);
    const HWND window = dialog.Create(GetDesktopWindow());
    ASSERT_NE(nullptr, window);
    const HWND bar = GetDlgItem(window, IDC_PROGRESS_BAR);
    // With FALSE, PBM_GETRANGE returns the upper limit, which has to match the dialog's maximum of
    // 1000.
    EXPECT_EQ(1000, SendMessageW(bar, PBM_GETRANGE, FALSE, 0));
    // The window belongs to this thread, so messages have to be dispatched during the wait for the
    // worker's calls on it to get through.
    EXPECT_TRUE(eventuallyDispatching([&] { return IsWindowVisible(window) != FALSE; }))
        << "the worker shows the window";
    // Operation 3 started: operations 1 and 2 (30 of 135 seconds) are done.
    progress::ClientOperation(progress::kOperationSequenceSharedMemory).report(3);
    // 30 / 135 of 1000 is 222.2, so 222 is the least position expected; the bar may already have
    // moved on within operation 3.
    EXPECT_TRUE(eventuallyDispatching([&] { return SendMessageW(bar, PBM_GETPOS, 0, 0) >= 222; }));
    dialog.Hide();
    EXPECT_FALSE(IsWindowVisible(window));
    dialog.Destroy();  // stops the worker and empties the mailbox
    EXPECT_FALSE(IsWindow(window));
    // Opens the mailbox again by the same name, to see that the reported 3 was replaced by 0.
    progress::OperationMailbox mailbox =
        progress::OperationMailbox::open(progress::kOperationSequenceSharedMemory);
    EXPECT_EQ(0, mailbox.read().getId());
}

}  // namespace

namespace {

// The font that a dialog draws static `id` with: what it selects for it in
// WM_CTLCOLORSTATIC, as a static that draws selects its font first.
LOGFONTW drawnFont(HWND dialog, int id, COLORREF* textColour = nullptr) {
    // Nothing is painted: the memory DC only receives what the dialog's handler selects and sets,
    // and is then read back. The brush that the message returns is not needed.
    const HDC memory = CreateCompatibleDC(nullptr);
    SendMessageW(dialog, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(memory),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    LOGFONTW font = {};
    GetObjectW(GetCurrentObject(memory, OBJ_FONT), sizeof font, &font);
    // The colour must be read before the DC is deleted. The font outlives the DC, which does not
    // own the objects selected into it.
    if (textColour != nullptr) *textColour = GetTextColor(memory);
    DeleteDC(memory);
    return font;
}

// What a careful reader compares: the folder is in the page's text size, and
// the connection help's address in the colour of the product's other links.
TEST_F(WizardWinTest, TheFolderIsInThePageTextSizeAndTheHelpAddressInTheLinkColour) {
    CChangeFolder page("C:\\Program Files\\Teko\\tre1.8.0_40\\");
    ASSERT_NE(nullptr, page.Create(nullptr));
    // The hint stands for the page's normal text; the folder must match it in height and weight.
    const LOGFONTW hint = drawnFont(page.hwnd(), IDC_FOLDER_HINT);
    const LOGFONTW folder = drawnFont(page.hwnd(), IDC_FOLDER_PATH);
    EXPECT_EQ(hint.lfHeight, folder.lfHeight);
    EXPECT_EQ(hint.lfWeight, folder.lfWeight);
    page.Destroy();

    CErrorHelpDialog help;
    help.messageId = IDS_CONNECTION_SETTINGS;
    ASSERT_NE(nullptr, help.Create(nullptr));
    COLORREF colour = 0;
    // Only the colour matters here, so the returned font is dropped.
    drawnFont(help.hwnd(), IDC_ERROR_HELP_ADDRESS, &colour);
    EXPECT_EQ(wizard::kLinkColour, colour);
    help.Destroy();
}

TEST_F(WizardWinTest, ChangeFolderProposesTheProgramFilesFolderAndAnswersItsButtons) {
    // Each width proposes its own program files folder, read in its own view.
    const bool native64 = sizeof(void*) == 8;
    // The 32-bit expectation assumes 64-bit Windows, where that folder's name ends in "(x86)".
    EXPECT_EQ(native64 ? "C:\\Program Files\\Teko\\tre1.8.0_40\\"
                       : "C:\\Program Files (x86)\\Teko\\tre1.8.0_40\\",
              DefaultInstallFolder());
    {
        CChangeFolder page("");
        ASSERT_NE(nullptr, page.Create(nullptr));
        EXPECT_EQ(native64 ? L"C:\\Program Files\\Teko\\tre1.8.0_40\\"
                           : L"C:\\Program Files (x86)\\Teko\\tre1.8.0_40\\",
                  windowText(GetDlgItem(page.hwnd(), IDC_FOLDER_PATH)));
        // Tests the button's own style bit, because IsWindowVisible would also require the page
        // around it to be shown.
        EXPECT_TRUE(GetWindowLongPtrW(GetDlgItem(page.hwnd(), IDC_FOLDER_BACK), GWL_STYLE) &
                    WS_VISIBLE);
        SendMessageW(page.hwnd(), WM_COMMAND, IDC_FOLDER_BACK, 0);
        EXPECT_EQ(IDC_FOLDER_BACK, page.endedWith()) << "Back asks nothing";
    }
    {
        // The INSTALLDIR option is proposed as given; Next keeps it.
        CChangeFolder page("D:\\Runtimes\\Teko\\");
        // Set before Create, which then leaves the Back button without WS_VISIBLE.
        page.hideBack = true;
        ASSERT_NE(nullptr, page.Create(nullptr));
        EXPECT_EQ(L"D:\\Runtimes\\Teko\\", windowText(GetDlgItem(page.hwnd(), IDC_FOLDER_PATH)));
        EXPECT_FALSE(GetWindowLongPtrW(GetDlgItem(page.hwnd(), IDC_FOLDER_BACK), GWL_STYLE) &
                     WS_VISIBLE);
        SendMessageW(page.hwnd(), WM_COMMAND, IDOK, 0);
        EXPECT_EQ(IDOK, page.endedWith());
        EXPECT_EQ(L"D:\\Runtimes\\Teko\\", page.folder);
    }
    {
        // INSTALLDIR comes in the ANSI code page: a folder outside ASCII is shown as it is.
        const std::wstring folder = L"C:\\Pr\u00fcf Ordner\\";
        const std::string ansi = tstrings::toAnsi(folder);
        // The u-umlaut takes two bytes in UTF-8. Were the ANSI code page UTF-8 too, both strings
        // would be equal and the test could not tell which conversion the page used.
        ASSERT_NE(tstrings::toUtf8(folder), ansi) << "the ANSI code page here is not UTF-8";
        CChangeFolder page(ansi);
        ASSERT_NE(nullptr, page.Create(nullptr));
        EXPECT_EQ(folder, windowText(GetDlgItem(page.hwnd(), IDC_FOLDER_PATH)));
        SendMessageW(page.hwnd(), WM_COMMAND, IDOK, 0);
        EXPECT_EQ(folder, page.folder);
        EXPECT_EQ(ansi, tstrings::toAnsi(page.folder)) << "what the installation is given back";
    }
}

}  // namespace

namespace {

// Reads the font that the control was given by WM_SETFONT, not the one chosen while drawing. A
// control without one gives 0, as the structure stays zeroed.
LONG fontHeight(HWND control) {
    LOGFONTW font = {};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font,
               &font);
    return font.lfHeight;
}

TEST_F(WizardWinTest, FontsAreMadeAgainWhenThePageMovesToAnotherDpi) {
    CWelcomeDialog page;
    ASSERT_NE(nullptr, page.Create(nullptr));
    const HWND title = GetDlgItem(page.hwnd(), IDC_WELCOME_TITLE);
    const HWND text = GetDlgItem(page.hwnd(), IDC_WELCOME_TEXT);
    const int dpi = wizard::dpiOf(page.hwnd());
    EXPECT_EQ(-MulDiv(12, dpi, 72), fontHeight(title));
    // The target must differ from the current DPI, or unchanged fonts would pass: 192 normally,
    // 144 when the screen is already at 192.
    const int moved = dpi == 192 ? 144 : 192;
    RECT suggested = {};
    GetWindowRect(page.hwnd(), &suggested);
    // wParam carries the new DPI for both axes and lParam the suggested rectangle. The current one
    // is passed, so the message asks for no move or resize.
    SendMessageW(page.hwnd(), 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(moved, moved),
                 reinterpret_cast<LPARAM>(&suggested));
    // At 192 DPI the title becomes -32 and the body -27; at 144 DPI they are -24 and -20.
    EXPECT_EQ(-MulDiv(12, moved, 72), fontHeight(title)) << "the title stays bold 12 pt";
    EXPECT_EQ(-MulDiv(10, moved, 72), fontHeight(text)) << "the body stays 10 pt";
    page.Destroy();
}

}  // namespace
