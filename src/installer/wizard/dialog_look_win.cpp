/*
 * Gives the wizard's dialogs their fonts, colours, pictures and text layout. DialogLook::create
 * has to come first, as it stores the window and the DPI by which fonts and pictures are scaled.
 * Fonts are made on first use and remembered with the controls that got them, so that rescale can
 * hand out new ones for another DPI. The paint methods draw or prepare the device context and
 * return the brush for the control's background. Independently of that class, stackColumn places
 * controls below each other with the heights that neededTextHeight measures.
 */
#include "installer/wizard/dialog_look_win.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <vector>

#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "installer/common/messages_win.h"
#include "installer/wizard/png_picture_win.h"
#include "installer/wizard/wizard_logic.h"
#include "platform/resources_win.h"
#include "platform/sys_info.h"
#include "resources/resource_ids.h"

namespace wizard {
namespace {

const int kWeightBold = 700;
// Windows counts 400 as normal weight, so the text that is not bold is slightly heavier than
// usual.
const int kWeightNormal = 500;
const int kPointsPerInch = 72;
const int kDefaultDpi = 96;

struct FontSpec {
    int points;
    bool bold;
    bool underline;
};

// Indexed by the value of FontKind, so the rows must keep the order of that enumeration.
const FontSpec kFontSpecs[] = {
    {10, false, false},  // kNormal10
    {12, true, false},   // kBold12
    {8, false, false},   // kSmall8
    {8, false, true},    // kUnderlined8
    {11, true, false},   // kBold11
};

BOOL CALLBACK setFontOnChild(HWND child, LPARAM font) {
    SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
    // TRUE continues the enumeration with the next child.
    return TRUE;
}

}  // namespace

// When the country cannot be read, the face is chosen for an empty country name.
std::string systemFontFace() {
    char country[128] = {};
    if (GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_SENGCOUNTRY, country, sizeof country) == 0)
        country[0] = '\0';
    return fontFaceFor(country, SysInfo::osLevel());
}

// The function is looked up at run time, so that the program also starts on a Windows without it.
// A null window or a result of 0 falls back to the DPI of the screen, and that to 96.
int dpiOf(HWND window) {
    typedef UINT(WINAPI * GetDpiForWindowFunction)(HWND);
    // Windows 10 1607 and later know the DPI of each window.
    const GetDpiForWindowFunction getDpiForWindow =
        reinterpret_cast<GetDpiForWindowFunction>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow != nullptr && window != nullptr) {
        const UINT dpi = getDpiForWindow(window);
        if (dpi != 0) return static_cast<int>(dpi);
    }
    ScopedWindowDc screen(nullptr);
    const int dpi = screen.get() != nullptr ? GetDeviceCaps(screen.get(), LOGPIXELSY) : 0;
    return dpi > 0 ? dpi : kDefaultDpi;
}

void DialogLook::create(HWND dialog) {
    dialog_ = dialog;
    dpi_ = dpiOf(dialog);
    background_.reset(CreateSolidBrush(kBackgroundColour));
    // When the picture cannot be loaded, the banner stays null and paintBanner draws nothing.
    banner_.reset(loadPngPicture(IDB_BANNER, dpi_));
}

// Controls do not own the font they are given, so this must wait until they no longer paint with
// it. The cleared picture id makes the next paintBitmap load its picture again.
void DialogLook::release() {
    for (ScopedFont& font : fonts_) font.reset();
    allSet_ = false;
    set_.clear();
    background_.reset();
    banner_.reset();
    picture_.reset();
    pictureId_ = 0;
    pictureDpi_ = 0;
}

HFONT DialogLook::font(FontKind kind) {
    ScopedFont& font = fonts_[static_cast<int>(kind)];
    // After a failed creation the slot stays empty, so the next call tries again; until then a
    // null font makes a control use the system font.
    if (!font) {
        const FontSpec& spec = kFontSpecs[static_cast<int>(kind)];
        LOGFONTA logFont = {};
        // A negative height asks for the height of the characters without the internal leading. 10
        // points at 96 DPI give -13, at 144 DPI -20.
        logFont.lfHeight = -MulDiv(spec.points, dpi_, kPointsPerInch);
        logFont.lfWeight = spec.bold ? kWeightBold : kWeightNormal;
        logFont.lfUnderline = spec.underline ? TRUE : FALSE;
        // Copies at most 31 characters and always adds the terminating zero.
        lstrcpynA(logFont.lfFaceName, systemFontFace().c_str(), LF_FACESIZE);
        font.reset(CreateFontIndirectA(&logFont));
        if (!font) LOG_ERROR("CreateFontIndirect failed with " << GetLastError());
    }
    return font.get();
}

void DialogLook::setFont(int id, FontKind kind) {
    // Remembered for rescale, which replays the entries in order: for a control set twice the
    // later font wins.
    set_.emplace_back(id, kind);
    SendDlgItemMessageW(dialog_, id, WM_SETFONT, reinterpret_cast<WPARAM>(font(kind)), TRUE);
}

// Replaces the fonts set singly before and forgets them, so exceptions have to be set after this
// call.
void DialogLook::setFontOnAll(FontKind kind) {
    allSet_ = true;
    allKind_ = kind;
    set_.clear();
    EnumChildWindows(dialog_, setFontOnChild, reinterpret_cast<LPARAM>(font(kind)));
}

void DialogLook::rescale(int dpi) {
    if (dpi <= 0 || dpi == dpi_) return;
    dpi_ = dpi;
    banner_.reset(loadPngPicture(IDB_BANNER, dpi_));
    // The old fonts stay until every control has its new one.
    ScopedFont old[static_cast<int>(FontKind::kCount)];
    // Emptying the slots makes font() create each font anew with the DPI stored above. The old
    // ones are freed when `old` goes out of scope, after the controls have switched.
    for (int i = 0; i < static_cast<int>(FontKind::kCount); ++i) old[i].reset(fonts_[i].release());
    // A copy, because setFontOnAll clears the list and setFont appends to it during the loop.
    const std::vector<std::pair<int, FontKind>> assigned = set_;
    // The common font goes first, otherwise it would overwrite the single ones.
    if (allSet_) setFontOnAll(allKind_);
    for (const auto& control : assigned) setFont(control.first, control.second);
}

HBRUSH DialogLook::paintBanner(HDC dc, HWND control) {
    RECT area = {};
    GetClientRect(control, &area);
    BITMAP info = {};
    if (banner_ && GetObjectW(banner_.get(), sizeof info, &info) != 0) {
        ScopedMemoryDc memory(dc);
        memory.select(banner_.get());
        // HALFTONE averages pixels when the picture is scaled; the default mode would drop whole
        // rows and columns.
        SetStretchBltMode(dc, HALFTONE);
        StretchBlt(dc, 0, 0, area.right, area.bottom, memory.get(), 0, 0, info.bmWidth,
                   info.bmHeight, SRCCOPY);
    }
    // The empty brush keeps the control's own background from being painted over the picture.
    return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
}

HBRUSH DialogLook::paintBitmap(HDC dc, HWND control, UINT bitmapId, HBRUSH under) {
    // The scaled picture rarely fills the control's rectangle to the pixel.
    RECT area = {};
    GetClientRect(control, &area);
    FillRect(dc, &area, under);
    // One picture is kept, for its id and DPI, so that it is not decoded at each paint. The key is
    // stored even when loading fails, so a missing picture is not tried again each time.
    if (pictureId_ != bitmapId || pictureDpi_ != dpi_) {
        picture_.reset(loadPngPicture(bitmapId, dpi_));
        pictureId_ = bitmapId;
        pictureDpi_ = dpi_;
    }
    BITMAP info = {};
    if (picture_ && GetObjectW(picture_.get(), sizeof info, &info) != 0) {
        ScopedMemoryDc memory(dc);
        memory.select(picture_.get());
        BitBlt(dc, 0, 0, info.bmWidth, info.bmHeight, memory.get(), 0, 0, SRCCOPY);
    }
    return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
}

// The transparent mode lets the brush show between the letters. The brush still belongs to this
// object and must not be deleted by the receiver.
HBRUSH DialogLook::onBackground(HDC dc, FontKind kind) {
    SetBkMode(dc, TRANSPARENT);
    SelectObject(dc, font(kind));
    return background_.get();
}

// Unlike onBackground it selects no font, so the one already in the device context stays. The
// stock brush takes its colour from the context, so there is nothing to free.
HBRUSH DialogLook::linkOnBackground(HDC dc) {
    SetBkMode(dc, TRANSPARENT);
    SetDCBrushColor(dc, kBackgroundColour);
    return static_cast<HBRUSH>(GetStockObject(DC_BRUSH));
}

HBRUSH DialogLook::onWhite(HDC dc, FontKind kind) {
    SetBkMode(dc, TRANSPARENT);
    SelectObject(dc, font(kind));
    return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
}

void colourProgressBar(HWND dialog, int id) {
    // A themed bar draws in the theme's colour whatever it is told: the bar
    // keeps the classic look so that it can be green.
    SetWindowTheme(GetDlgItem(dialog, id), L" ", L" ");
    SendDlgItemMessageW(dialog, id, PBM_SETBKCOLOR, 0, kProgressBackColour);
    SendDlgItemMessageW(dialog, id, PBM_SETBARCOLOR, 0, kProgressBarColour);
}

void bringToFront(HWND dialog, int defaultButton) {
    if (SysInfo::osLevel() < 2) {
        SetForegroundWindow(GetDlgItem(dialog, defaultButton));
        return;
    }
    const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW;
    // Making the dialog topmost lifts it above the other windows, and taking that back at once
    // keeps it from staying there. The flags make the zero position and size count for nothing.
    SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, flags);
    SetWindowPos(dialog, HWND_NOTOPMOST, 0, 0, 0, 0, flags);
}

void disableCloseAndMaximize(HWND dialog) {
    SetWindowLongPtrW(dialog, GWL_STYLE, GetWindowLongPtrW(dialog, GWL_STYLE) & ~WS_MAXIMIZEBOX);
    // Greying the menu entry also disables the close button in the title bar.
    EnableMenuItem(GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
}

std::wstring loadText(UINT id) { return LoadResourceText(id); }

namespace {

// LM_GETIDEALSIZE of Windows Vista and later: the message of LM_GETIDEALHEIGHT
// given a width and a SIZE to fill (MinGW's headers have only the older name).
const UINT kLinkIdealSize = LM_GETIDEALHEIGHT;

// A name of more than 31 characters is cut, but those it is compared with are shorter.
std::wstring classOf(HWND control) {
    wchar_t name[32] = {};
    GetClassNameW(control, name, 32);
    return name;
}

std::wstring textOf(HWND control) {
    const int length = GetWindowTextLengthW(control);
    std::vector<wchar_t> text(static_cast<size_t>(length) + 1, L'\0');
    GetWindowTextW(control, text.data(), length + 1);
    // Read up to the first zero, so a text shorter than the announced length gets no padding.
    return text.data();
}

// A SysLink's text as it shows it: its markup taken out.
std::wstring withoutMarkup(const std::wstring& text) {
    // "See <a>terms</a>" becomes "See terms". A ">" outside a tag is kept, while a "<" that is
    // never closed swallows the rest.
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

}  // namespace

// Returns 0 for controls whose height does not follow from wrapped text, such as push buttons,
// pictures and other classes; stackColumn then keeps their height. The others are measured with
// their own font, width and prefix rules, so that the result matches what they paint.
int neededTextHeight(HWND control) {
    const std::wstring cls = classOf(control);
    const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
    RECT client = {};
    GetClientRect(control, &client);
    int width = client.right;
    std::wstring text = textOf(control);
    UINT format = DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS;
    if (lstrcmpiW(cls.c_str(), WC_LINK) == 0) {
        // The control knows how it wraps its own text (Windows Vista and later).
        SIZE ideal = {};
        // A control that does not fill in a height is measured below like plain text, without its
        // markup and with "&" as an ordinary character.
        if (SendMessageW(control, kLinkIdealSize, static_cast<WPARAM>(width),
                         reinterpret_cast<LPARAM>(&ideal)) > 0 &&
            ideal.cy > 0) {
            return ideal.cy;
        }
        text = withoutMarkup(text);
        format |= DT_NOPREFIX;
    } else if (lstrcmpiW(cls.c_str(), L"Button") == 0) {
        const LONG_PTR kind = style & BS_TYPEMASK;
        if (kind != BS_CHECKBOX && kind != BS_AUTOCHECKBOX) return 0;
        // The text of a check box wraps in what the box and its margin leave of the width.
        width -= GetSystemMetrics(SM_CXMENUCHECK) + GetSystemMetrics(SM_CXEDGE) * 2;
    } else if (lstrcmpiW(cls.c_str(), L"Static") == 0) {
        const LONG_PTR kind = style & SS_TYPEMASK;
        if (kind != SS_LEFT && kind != SS_CENTER && kind != SS_RIGHT) return 0;
        if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
        if (style & SS_EDITCONTROL) format |= DT_EDITCONTROL;
    } else {
        return 0;
    }
    ScopedWindowDc dc(control);
    // Null means the system font. Without selecting the control's font, the device context would
    // measure with its own.
    const HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    const HGDIOBJ old =
        SelectObject(dc.get(), font != nullptr ? font : GetStockObject(SYSTEM_FONT));
    TEXTMETRICW metrics = {};
    GetTextMetricsW(dc.get(), &metrics);
    // At least one pixel wide, even if the check box takes the whole width.
    RECT needed = {0, 0, width > 1 ? width : 1, 0};
    if (!text.empty()) DrawTextW(dc.get(), text.c_str(), -1, &needed, format);
    SelectObject(dc.get(), old);
    // Never less than one line, so an empty label still keeps its place.
    return needed.bottom > metrics.tmHeight ? needed.bottom : metrics.tmHeight;
}

// The first visible control keeps its top and each later one goes below the one before: top 20 and
// height 30 put the next, with a gap of 8 pixels, at 58. Since the first does not move, the layout
// can be repeated whenever a text changes.
void stackColumn(HWND dialog, const ColumnEntry* entries, size_t count) {
    bool first = true;
    int nextTop = 0;
    for (size_t i = 0; i < count; ++i) {
        const HWND control = GetDlgItem(dialog, entries[i].id);
        // The page itself is not shown yet while it is laid out.
        if (control == nullptr || (GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) == 0) {
            // A hidden control takes neither height nor gap, so the column closes up.
            continue;
        }
        RECT box = {};
        GetWindowRect(control, &box);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&box), 2);
        // The gap is given in dialog units, which MapDialogRect turns into pixels by the dialog's
        // font.
        RECT gap = {0, 0, 0, entries[i].gapAbove};
        MapDialogRect(dialog, &gap);
        const int top = first ? box.top : nextTop + gap.bottom;
        const int needed = neededTextHeight(control);
        const int height = needed > 0 ? needed : box.bottom - box.top;
        SetWindowPos(control, nullptr, box.left, top, box.right - box.left, height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        nextTop = top + height;
        first = false;
    }
}

}  // namespace wizard
