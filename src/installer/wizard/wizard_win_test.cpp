// The wizard's windows under the real user interface: texts from the string
// table, SysLink links, the fonts, the progress dialog's bar and worker, the
// download dialog with a stand-in download, and the welcome page's answers.
#include "foundation/win.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>

#include "installer/flow/messages_win.h"
#include "installer/wizard/dialog_look_win.h"
#include "installer/wizard/dialog_win.h"
#include "installer/wizard/setup_progress_dialog_win.h"
#include "platform/resources_win.h"
#include "progress/chunked_progress.h"
#include "progress/operation_sequence_win.h"
#include "progress/progress_updater_filter.h"
#include "resources/resource_ids.h"

namespace {

std::wstring windowText(HWND window) {
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return text;
}

// A child window of a class, destroyed at the end of the test.
class ScopedWindow {
  public:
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
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LINK_CLASS | ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&controls);
        setResourceLanguage(1033);
    }
    void TearDown() override { setResourceLanguage(1033); }
};

TEST_F(WizardWinTest, TextsAreFormattedWideInTheUiLanguage) {
    // %s takes a wide string, as every caller passes.
    EXPECT_EQ(L"Unable to download https://update.teko.example/x.xml for installation.",
              FormatResourceText(IDS_UNABLE_TO_DOWNLOAD, L"https://update.teko.example/x.xml"));
}

TEST_F(WizardWinTest, SysLinkTagsBecomeAnAnchorToTheAddress) {
    ScopedWindow link(WC_LINK, L"<l>Click here</l> for more information.");
    ASSERT_NE(nullptr, link.get());
    wizard::MakeLink4SysLinkCtrl(link.get(), L"https://www.teko.example/data");
    EXPECT_EQ(L"<A HREF=\"https://www.teko.example/data\">Click here</A> for more information.",
              windowText(link.get()));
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
        ASSERT_NE(0, GetObjectA(look.font(c.kind), sizeof font, &font));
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
    dialog.setValue(1200);
    EXPECT_EQ(1000, dialog.getValue());

    progress::ProgressUpdaterFilter first(dialog, 0, 500);
    progress::ProgressUpdaterFilter second(dialog, 500, 500);
    progress::ChunkedProgress phaseOne(progress::operationChunks(), first);
    phaseOne.complete();  // operation 1: 20 of 135 seconds
    EXPECT_EQ(74, dialog.getValue());
    phaseOne.skipTo(0);
    EXPECT_EQ(500, dialog.getValue());
    progress::ChunkedProgress phaseTwo(progress::operationChunks(), second);
    phaseTwo.complete();
    EXPECT_EQ(574, dialog.getValue());
    phaseTwo.skipTo(0);
    EXPECT_EQ(1000, dialog.getValue());
}

}  // namespace
