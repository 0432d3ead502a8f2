// Text fit of every dialog of the flow in every UI language: each dialog is
// made through its own class (modeless, so no modal loop runs), and each
// visible control's text is measured with the font the control really has
// against the control's client area; a button's text keeps a margin to its
// edges; no two visible controls may overlap except on the banner and panel
// backgrounds, and a text keeps a gap to what follows it below. Every clipped
// text, overlap and missing gap is reported by dialog, language and control.
// In Japanese, Korean and Chinese every line of a wrapped text is chosen in the
// string files and fits its control, so that no system's wrapping splits a
// Korean or katakana word or leaves a sentence's last character alone on a
// line. Each dialog has its English size in every language and fits the work area
// of a 1024 x 768 screen; once painted, the brushes it colours its controls
// with are still alive.
//
// Beside it, the size at which the pages draw their pictures.
//
// ctest runs the program at 96 DPI and in prefixes set to 144 and 192 DPI.
#include "foundation/win.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "installer/common/messages_win.h"
#include "installer/completion/plugin_dialog_win.h"
#include "installer/completion/restore_security_dialog_win.h"
#include "installer/completion/setup_complete_win.h"
#include "installer/download/download_dialog_win.h"
#include "installer/wizard/change_folder_win.h"
#include "installer/wizard/dialog_look_win.h"
#include "installer/wizard/error_help_dialog_win.h"
#include "installer/wizard/png_picture_win.h"
#include "installer/wizard/retry_splash_win.h"
#include "installer/wizard/scoped_gdi_win.h"
#include "installer/wizard/setup_complete_error_win.h"
#include "installer/wizard/setup_progress_dialog_win.h"
#include "installer/wizard/welcome_dialog_win.h"
#include "platform/resources_win.h"
#include "platform/scoped_handle_win.h"
#include "resources/resource_ids.h"

namespace {

const int kRoundingPixels = 1;
// Dialog units between a button's text and each of its edges.
const int kButtonMarginDlu = 4;
// Dialog units at least between a text and the control below it.
const int kTextGapDlu = 2;
// The screen the dialogs must fit at every scaling, and the taskbar's height
// at 100 %.
const int kScreenWidth = 1024;
const int kScreenHeight = 768;
const int kTaskbarHeight96 = 40;

const LANGID kLanguages[] = {1033, 2052, 1041, 1028, 1031, 1034, 1036, 1040, 1042, 1046, 1053};

// The download dialog without a download: nothing starts, nothing ends.
class IdleWorker : public DownloadWorker {
  public:
    IdleWorker() : done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    void start(DownloadHost&) override {}
    void cancel() override { SetEvent(done_.get()); }
    HANDLE doneEvent() override { return done_.get(); }
    bool failed() const override { return false; }
    int errorCode() const override { return 0; }
    void setErrorCode(int) override {}
    int jobError() const override { return 0; }

  private:
    UniqueHandle done_;
};

std::wstring className(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

std::wstring textOf(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::vector<wchar_t> text(static_cast<size_t>(length) + 1, L'\0');
    GetWindowTextW(window, text.data(), length + 1);
    return text.data();
}

// The text a SysLink control shows: its markup removed.
std::wstring withoutMarkup(const std::wstring& text) {
    std::wstring shown;
    bool inTag = false;
    for (wchar_t c : text) {
        if (c == L'<') {
            inTag = true;
        } else if (c == L'>' && inTag) {
            inTag = false;
        } else if (!inTag) {
            shown += c;
        }
    }
    return shown;
}

std::string utf8(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

bool isStyled(HWND window, LONG_PTR style) {
    return (GetWindowLongPtrW(window, GWL_STYLE) & style) == style;
}

// Whether texts in `language` break only where their string files break them.
bool choosesItsLineBreaks(LANGID language) {
    const LANGID primary = PRIMARYLANGID(language);
    return primary == LANG_JAPANESE || primary == LANG_KOREAN || primary == LANG_CHINESE;
}

// What one control needs and has.
struct Fit {
    bool measured = false;
    bool topAligned = false;  // the text starts at the control's top
    // The lines of a wrapped text that are wider than the control: the system
    // would break them itself.
    std::vector<std::wstring> wrappedLines;
    SIZE needed = {};
    SIZE available = {};
};

// `dlu` horizontal dialog units of `dialog` in pixels.
int dluWidth(HWND dialog, int dlu) {
    RECT r = {0, 0, dlu, 0};
    MapDialogRect(dialog, &r);
    return r.right;
}

int dluHeight(HWND dialog, int dlu) {
    RECT r = {0, 0, 0, dlu};
    MapDialogRect(dialog, &r);
    return r.bottom;
}

Fit measure(HWND control) {
    Fit fit;
    const std::wstring cls = className(control);
    std::wstring text = textOf(control);
    if (text.empty()) return fit;
    const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
    RECT client = {};
    GetClientRect(control, &client);
    UINT format = DT_CALCRECT | DT_EXPANDTABS;
    int extraWidth = 0;
    if (lstrcmpiW(cls.c_str(), L"Static") == 0) {
        const LONG_PTR kind = style & SS_TYPEMASK;
        if (kind != SS_LEFT && kind != SS_CENTER && kind != SS_RIGHT && kind != SS_LEFTNOWORDWRAP &&
            kind != SS_SIMPLE) {
            return fit;  // pictures, frames and rectangles carry no text to fit
        }
        if (kind == SS_LEFT || kind == SS_CENTER || kind == SS_RIGHT) format |= DT_WORDBREAK;
        if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
        fit.topAligned = (style & SS_CENTERIMAGE) == 0;
    } else if (lstrcmpiW(cls.c_str(), L"Button") == 0) {
        const LONG_PTR kind = style & BS_TYPEMASK;
        if (kind == BS_GROUPBOX) return fit;
        format |= (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
        if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_RADIOBUTTON ||
            kind == BS_AUTORADIOBUTTON || kind == BS_3STATE || kind == BS_AUTO3STATE) {
            // The box glyph and the gap beside it.
            extraWidth = GetSystemMetrics(SM_CXMENUCHECK) + GetSystemMetrics(SM_CXEDGE) * 2;
        } else {
            // A margin on either side, so that the text does not fill the button.
            extraWidth = 2 * dluWidth(GetParent(control), kButtonMarginDlu);
        }
    } else if (lstrcmpiW(cls.c_str(), WC_LINK) == 0) {
        text = withoutMarkup(text);
        format |= DT_WORDBREAK | DT_NOPREFIX;
        fit.topAligned = true;
    } else {
        return fit;  // progress bars and the like
    }
    HDC dc = GetDC(control);
    const HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    const HGDIOBJ old = SelectObject(dc, font != nullptr ? font : GetStockObject(SYSTEM_FONT));
    RECT needed = {0, 0, client.right - extraWidth, 0};
    if (needed.right < 1) needed.right = 1;
    DrawTextW(dc, text.c_str(), -1, &needed, format);
    if (format & DT_WORDBREAK) {
        std::wstring::size_type start = 0;
        while (start <= text.size()) {
            std::wstring::size_type end = text.find(L'\n', start);
            if (end == std::wstring::npos) end = text.size();
            const std::wstring line = text.substr(start, end - start);
            RECT one = {0, 0, 0, 0};
            DrawTextW(dc, line.c_str(), -1, &one,
                      (format & ~static_cast<UINT>(DT_WORDBREAK)) | DT_SINGLELINE);
            if (one.right > client.right - extraWidth + kRoundingPixels) {
                fit.wrappedLines.push_back(line + L" (" + std::to_wstring(one.right) + L" of " +
                                           std::to_wstring(client.right - extraWidth) + L")");
            }
            start = end + 1;
        }
    }
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    fit.measured = true;
    fit.needed = {needed.right + extraWidth, needed.bottom};
    fit.available = {client.right, client.bottom};
    return fit;
}

// Controls that other controls sit on.
bool isBackground(HWND control) {
    const int id = GetDlgCtrlID(control);
    if (id == IDC_BANNER) return true;
    return id == IDC_PANEL && lstrcmpiW(className(control).c_str(), L"Static") == 0;
}

struct Children {
    HWND dialog;
    std::vector<HWND> visible;
};

BOOL CALLBACK collectChild(HWND child, LPARAM data) {
    Children& children = *reinterpret_cast<Children*>(data);
    if (GetParent(child) == children.dialog && isStyled(child, WS_VISIBLE)) {
        children.visible.push_back(child);
    }
    return TRUE;
}

RECT rectOf(HWND control) {
    RECT r = {};
    GetWindowRect(control, &r);
    return r;
}

// The nearest visible control below `control` that shares some of its width;
// null when there is none.
HWND controlBelow(HWND control, const std::vector<HWND>& controls) {
    const RECT a = rectOf(control);
    HWND nearest = nullptr;
    LONG nearestTop = 0;
    for (HWND other : controls) {
        if (other == control || isBackground(other)) continue;
        const RECT b = rectOf(other);
        const bool sharesWidth =
            std::min(a.right, b.right) - std::max(a.left, b.left) > kRoundingPixels;
        if (!sharesWidth || b.top < a.bottom - kRoundingPixels) continue;
        if (nearest == nullptr || b.top < nearestTop) {
            nearest = other;
            nearestTop = b.top;
        }
    }
    return nearest;
}

void checkDialog(HWND dialog, const char* name, LANGID language, int dpi) {
    Children children{dialog, {}};
    EnumChildWindows(dialog, collectChild, reinterpret_cast<LPARAM>(&children));
    const std::vector<HWND>& controls = children.visible;
    ASSERT_FALSE(controls.empty()) << name << " " << language;
    int measured = 0;
    for (HWND control : controls) {
        const Fit fit = measure(control);
        if (!fit.measured) continue;
        ++measured;
        if (choosesItsLineBreaks(language)) {
            for (const std::wstring& line : fit.wrappedLines) {
                ADD_FAILURE() << "wrapped by the system: dialog " << name << ", language "
                              << language << ", " << dpi << " dpi, control "
                              << GetDlgCtrlID(control) << ": \"" << utf8(line) << "\"";
            }
        }
        // The gap between the text as drawn and what comes below it: a text
        // that wraps one line more must not run into the next one.
        const HWND below = fit.topAligned ? controlBelow(control, controls) : nullptr;
        if (below != nullptr) {
            const LONG textBottom = rectOf(control).top + fit.needed.cy;
            EXPECT_GE(rectOf(below).top - textBottom,
                      dluHeight(dialog, kTextGapDlu) - kRoundingPixels)
                << "no gap: dialog " << name << ", language " << language << ", " << dpi
                << " dpi, control " << GetDlgCtrlID(control) << " \"" << utf8(textOf(control))
                << "\" runs into control " << GetDlgCtrlID(below);
        }
        // Sizes in dialog units round to whole pixels once scaled: one pixel
        // short is rounding, more is clipped text.
        EXPECT_TRUE(fit.needed.cx <= fit.available.cx + kRoundingPixels &&
                    fit.needed.cy <= fit.available.cy + kRoundingPixels)
            << "clipped: dialog " << name << ", language " << language << ", " << dpi
            << " dpi, control " << GetDlgCtrlID(control) << " \"" << utf8(textOf(control))
            << "\" needs " << fit.needed.cx << "x" << fit.needed.cy << ", has " << fit.available.cx
            << "x" << fit.available.cy;
    }
    // A dialog without any text to measure would pass unseen.
    EXPECT_GT(measured, 0) << name << " " << language;
    std::printf("%s, language %u, %d dpi: %d texts measured among %u controls\n", name,
                static_cast<unsigned>(language), dpi, measured,
                static_cast<unsigned>(controls.size()));
    for (size_t i = 0; i < controls.size(); ++i) {
        if (isBackground(controls[i])) continue;
        RECT a = {};
        GetWindowRect(controls[i], &a);
        for (size_t j = i + 1; j < controls.size(); ++j) {
            if (isBackground(controls[j])) continue;
            RECT b = {};
            RECT both = {};
            GetWindowRect(controls[j], &b);
            // Controls that touch in dialog units may share a pixel row once
            // scaled (the same rounding); more than that is a real overlap.
            const bool overlap = IntersectRect(&both, &a, &b) &&
                                 (both.right - both.left > kRoundingPixels) &&
                                 (both.bottom - both.top > kRoundingPixels);
            EXPECT_FALSE(overlap) << "overlap: dialog " << name << ", language " << language << ", "
                                  << dpi << " dpi, controls " << GetDlgCtrlID(controls[i])
                                  << " and " << GetDlgCtrlID(controls[j]);
        }
    }
}

// One dialog made through its class, checked, destroyed.
struct DialogCase {
    const char* name;
    std::function<std::unique_ptr<wizard::Dialog>()> make;
    // Fills texts that the dialog only shows later, at their longest.
    std::function<void(HWND)> fill;
};

class DialogFitTest : public ::testing::TestWithParam<LANGID> {
  protected:
    void SetUp() override {
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LINK_CLASS | ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&controls);
        setResourceLanguage(GetParam());
    }
    void TearDown() override { setResourceLanguage(1033); }
};

SIZE windowSize(HWND window) {
    const RECT r = rectOf(window);
    return {r.right - r.left, r.bottom - r.top};
}

// After the dialog and all its controls have painted themselves, every brush
// that the dialog colours them with is still a brush: no control has deleted
// one the dialog still hands out.
void checkBrushesSurvivePainting(HWND dialog, const char* name, LANGID language) {
    ShowWindow(dialog, SW_SHOWNOACTIVATE);
    RedrawWindow(dialog, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    HDC memory = CreateCompatibleDC(nullptr);
    Children children{dialog, {}};
    EnumChildWindows(dialog, collectChild, reinterpret_cast<LPARAM>(&children));
    for (HWND control : children.visible) {
        const HGDIOBJ brush = reinterpret_cast<HGDIOBJ>(
            SendMessageW(dialog, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(memory),
                         reinterpret_cast<LPARAM>(control)));
        if (brush == nullptr) continue;
        EXPECT_EQ(static_cast<DWORD>(OBJ_BRUSH), GetObjectType(brush))
            << "dialog " << name << ", language " << language << ": the brush for control "
            << GetDlgCtrlID(control) << " is gone";
    }
    const HGDIOBJ background = reinterpret_cast<HGDIOBJ>(
        SendMessageW(dialog, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(memory),
                     reinterpret_cast<LPARAM>(dialog)));
    if (background != nullptr) {
        EXPECT_EQ(static_cast<DWORD>(OBJ_BRUSH), GetObjectType(background))
            << "dialog " << name << ", language " << language << ": its background brush is gone";
    }
    DeleteDC(memory);
    ShowWindow(dialog, SW_HIDE);
}

TEST_P(DialogFitTest, EveryTextFitsAndNoControlsOverlap) {
    IdleWorker worker;
    const DialogCase cases[] = {
        {"105 download",
         [&] { return std::unique_ptr<wizard::Dialog>(new CDownloadDialog(worker, false)); },
         [](HWND dialog) {
             SetDlgItemTextW(dialog, IDC_DOWNLOAD_ESTIMATE,
                             FormatResourceText(IDS_ESTIMATED_HOURS, 23, 59, 59.0).c_str());
             ShowWindow(GetDlgItem(dialog, IDC_DOWNLOAD_ESTIMATE), SW_SHOW);
         }},
        {"109 error help",
         [] {
             CErrorHelpDialog* dialog = new CErrorHelpDialog;
             dialog->messageId = IDS_CONNECTION_SETTINGS;
             return std::unique_ptr<wizard::Dialog>(dialog);
         },
         nullptr},
        {"110 welcome", [] { return std::unique_ptr<wizard::Dialog>(new CWelcomeDialog); },
         nullptr},
        {"113 change folder",
         [] {
             return std::unique_ptr<wizard::Dialog>(
                 new CChangeFolder("C:\\Program Files (x86)\\Teko\\tre1.8.0_40\\"));
         },
         nullptr},
        {"117 complete",
         [] {
             static completion::SetupCompleteData data;
             data.showBack = true;
             data.showVerifyText = true;
             data.showMedToHigh = true;
             return std::unique_ptr<wizard::Dialog>(new CSetupComplete(data));
         },
         nullptr},
        {"117 complete, sponsor and restart",
         [] {
             static completion::SetupCompleteData data;
             data.showBack = true;
             data.showMedToHigh = true;
             data.restartShown = true;
             data.sponsorInstalled = true;
             data.sponsorCode = "SP11";
             return std::unique_ptr<wizard::Dialog>(new CSetupComplete(data));
         },
         nullptr},
        {"117 complete, extensions sponsor",
         [] {
             static completion::SetupCompleteData data;
             data.sponsorInstalled = true;
             data.sponsorCode = "SP12";
             return std::unique_ptr<wizard::Dialog>(new CSetupComplete(data));
         },
         nullptr},
        {"119 plug-in disabled",
         [] { return std::unique_ptr<wizard::Dialog>(new CTekoPluginDialog); }, nullptr},
        {"120 restore security prompts",
         [] {
             static completion::RestoreSecurityState state;
             state.showBack = true;
             return std::unique_ptr<wizard::Dialog>(new CRestoreSecurityDialog(state));
         },
         nullptr},
        {"118 incomplete",
         [] {
             CSetupCompleteError* dialog = new CSetupCompleteError;
             dialog->errorCode = -2147024894;  // the longest code there is
             return std::unique_ptr<wizard::Dialog>(dialog);
         },
         nullptr},
        {"2043 retry splash",
         [] { return std::unique_ptr<wizard::Dialog>(new CRetrySplashScreen); }, nullptr},
        {"4003 progress",
         [] { return std::unique_ptr<wizard::Dialog>(new CSetupProgressDialog(0)); }, nullptr},
    };
    const int dpi = wizard::dpiOf(nullptr);
    for (const DialogCase& c : cases) {
        const ULONGLONG started = GetTickCount64();
        // The size it has in English.
        setResourceLanguage(1033);
        SIZE english = {};
        {
            std::unique_ptr<wizard::Dialog> dialog = c.make();
            const HWND window = dialog->Create(nullptr);
            ASSERT_NE(nullptr, window) << c.name;
            english = windowSize(window);
            dialog->Destroy();
        }
        setResourceLanguage(GetParam());
        std::unique_ptr<wizard::Dialog> dialog = c.make();
        const HWND window = dialog->Create(nullptr);
        ASSERT_NE(nullptr, window) << c.name << " " << GetParam();
        if (c.fill) c.fill(window);
        checkDialog(window, c.name, GetParam(), dpi);
        const SIZE size = windowSize(window);
        EXPECT_TRUE(size.cx == english.cx && size.cy == english.cy)
            << c.name << ", language " << GetParam() << ": " << size.cx << "x" << size.cy
            << ", in English " << english.cx << "x" << english.cy;
        const int workAreaHeight = kScreenHeight - MulDiv(kTaskbarHeight96, dpi, 96);
        EXPECT_TRUE(size.cx <= kScreenWidth && size.cy <= workAreaHeight)
            << c.name << ", language " << GetParam() << ", " << dpi << " dpi: " << size.cx << "x"
            << size.cy << " does not fit a work area of " << kScreenWidth << "x" << workAreaHeight;
        checkBrushesSurvivePainting(window, c.name, GetParam());
        dialog->Destroy();
        std::printf("%s: %u ms\n", c.name, static_cast<unsigned>(GetTickCount64() - started));
    }
}

INSTANTIATE_TEST_SUITE_P(AllLanguages, DialogFitTest, ::testing::ValuesIn(kLanguages));

const COLORREF kUnpainted = RGB(255, 0, 255);

// A 32-bit top-down DIB section of `width` x `height` selected into a memory
// device context, all deleted when it ends.
class Canvas {
  public:
    Canvas(int width, int height) : width_(width), height_(height) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
        dc_ = CreateCompatibleDC(nullptr);
        old_ = SelectObject(dc_, bitmap_);
        const HBRUSH unpainted = CreateSolidBrush(kUnpainted);
        const RECT all = {0, 0, width, height};
        FillRect(dc_, &all, unpainted);
        DeleteObject(unpainted);
    }
    ~Canvas() {
        SelectObject(dc_, old_);
        DeleteDC(dc_);
        DeleteObject(bitmap_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    HDC dc() const { return dc_; }

    // The size of the box around every pixel that is neither unpainted nor `ignored`.
    SIZE boxWithout(COLORREF ignored) const {
        GdiFlush();
        const RGBQUAD* pixels = static_cast<const RGBQUAD*>(bits_);
        RECT box = {width_, height_, 0, 0};
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                const RGBQUAD& p = pixels[y * width_ + x];
                const COLORREF colour = RGB(p.rgbRed, p.rgbGreen, p.rgbBlue);
                if (colour == kUnpainted || colour == ignored) continue;
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
        }
        return {std::max<LONG>(0, box.right - box.left), std::max<LONG>(0, box.bottom - box.top)};
    }

  private:
    int width_;
    int height_;
    void* bits_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HDC dc_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

// The box around what picture `id` shows on `background`, at its own pixels.
SIZE ownBox(UINT id, COLORREF background) {
    Canvas canvas(600, 300);
    wizard::ScopedBitmap picture(wizard::loadPngPicture(id));
    BITMAP info = {};
    if (!picture || GetObjectW(picture.get(), sizeof info, &info) == 0) return {};
    wizard::ScopedMemoryDc memory(canvas.dc());
    memory.select(picture.get());
    BitBlt(canvas.dc(), 0, 0, info.bmWidth, info.bmHeight, memory.get(), 0, 0, SRCCOPY);
    return canvas.boxWithout(background);
}

// The box around what `dialog` showed on `background` when asked to colour
// picture control `id`, on an area far larger than the control.
SIZE paintedBox(HWND dialog, int id, COLORREF background) {
    Canvas canvas(1100, 600);
    SendMessageW(dialog, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(canvas.dc()),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    return canvas.boxWithout(background);
}

// What the completion panes' icons and the progress picture show is drawn as
// much larger than the picture's own pixels as the text is: by dpi / 96.
TEST(DialogPictureTest, IconsAndTheProgressPictureGrowWithTheDpi) {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LINK_CLASS | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    static completion::SetupCompleteData complete;
    const COLORREF kWhite = RGB(255, 255, 255);
    const struct {
        const char* name;
        LANGID language;
        std::function<std::unique_ptr<wizard::Dialog>()> make;
        int control;
        UINT picture;
        COLORREF background;  // what the picture shows around its drawing
    } cases[] = {
        {"117 complete", 1033,
         [] { return std::unique_ptr<wizard::Dialog>(new CSetupComplete(complete)); },
         IDC_COMPLETE_ICON, IDB_SUCCESS_ICON, wizard::kBackgroundColour},
        {"118 incomplete", 1033,
         [] { return std::unique_ptr<wizard::Dialog>(new CSetupCompleteError); }, IDC_ERROR_ICON,
         IDB_ERROR_ICON, kWhite},
        {"4003 progress", 1033,
         [] { return std::unique_ptr<wizard::Dialog>(new CSetupProgressDialog(0)); },
         IDC_PROGRESS_PICTURE, IDB_PROGRESS_PICTURE, kWhite},
        // Shorter and centred on Japanese pages; what it shows keeps its size.
        {"4003 progress", 1041,
         [] { return std::unique_ptr<wizard::Dialog>(new CSetupProgressDialog(0)); },
         IDC_PROGRESS_PICTURE, IDB_PROGRESS_PICTURE, kWhite},
    };
    for (const auto& c : cases) {
        setResourceLanguage(c.language);
        std::unique_ptr<wizard::Dialog> dialog = c.make();
        const HWND window = dialog->Create(nullptr);
        ASSERT_NE(nullptr, window) << c.name;
        const int dpi = wizard::dpiOf(window);
        const SIZE own = ownBox(c.picture, c.background);
        const SIZE drawn = paintedBox(window, c.control, c.background);
        std::printf("%s, language %u, %d dpi: drawing %ldx%ld at 96 dpi, drawn %ldx%ld\n", c.name,
                    static_cast<unsigned>(c.language), dpi, own.cx, own.cy, drawn.cx, drawn.cy);
        ASSERT_GT(own.cx, 0) << c.name;
        // Two pixels either way are rounding and smoothed edges.
        EXPECT_NEAR(MulDiv(own.cx, dpi, 96), drawn.cx, 2) << c.name << " " << c.language;
        EXPECT_NEAR(MulDiv(own.cy, dpi, 96), drawn.cy, 2) << c.name << " " << c.language;
        dialog->Destroy();
    }
    setResourceLanguage(1033);
}

}  // namespace
