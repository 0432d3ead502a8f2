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
const int kWeightNormal = 500;
const int kPointsPerInch = 72;
const int kDefaultDpi = 96;

struct FontSpec {
    int points;
    bool bold;
    bool underline;
};

const FontSpec kFontSpecs[] = {
    {10, false, false},  // kNormal10
    {12, true, false},   // kBold12
    {8, false, false},   // kSmall8
    {8, false, true},    // kUnderlined8
    {11, true, false},   // kBold11
};

BOOL CALLBACK setFontOnChild(HWND child, LPARAM font) {
    SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
    return TRUE;
}

}  // namespace

std::string systemFontFace() {
    char country[128] = {};
    if (GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_SENGCOUNTRY, country, sizeof country) == 0)
        country[0] = '\0';
    return fontFaceFor(country, SysInfo::osLevel());
}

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
    banner_.reset(loadPngPicture(IDB_BANNER, dpi_));
}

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
    if (!font) {
        const FontSpec& spec = kFontSpecs[static_cast<int>(kind)];
        LOGFONTA logFont = {};
        logFont.lfHeight = -MulDiv(spec.points, dpi_, kPointsPerInch);
        logFont.lfWeight = spec.bold ? kWeightBold : kWeightNormal;
        logFont.lfUnderline = spec.underline ? TRUE : FALSE;
        lstrcpynA(logFont.lfFaceName, systemFontFace().c_str(), LF_FACESIZE);
        font.reset(CreateFontIndirectA(&logFont));
        if (!font) LOG_ERROR("CreateFontIndirect failed with " << GetLastError());
    }
    return font.get();
}

void DialogLook::setFont(int id, FontKind kind) {
    set_.emplace_back(id, kind);
    SendDlgItemMessageW(dialog_, id, WM_SETFONT, reinterpret_cast<WPARAM>(font(kind)), TRUE);
}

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
    for (int i = 0; i < static_cast<int>(FontKind::kCount); ++i) old[i].reset(fonts_[i].release());
    const std::vector<std::pair<int, FontKind>> assigned = set_;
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
        SetStretchBltMode(dc, HALFTONE);
        StretchBlt(dc, 0, 0, area.right, area.bottom, memory.get(), 0, 0, info.bmWidth,
                   info.bmHeight, SRCCOPY);
    }
    return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
}

HBRUSH DialogLook::paintBitmap(HDC dc, HWND control, UINT bitmapId, HBRUSH under) {
    // The scaled picture rarely fills the control's rectangle to the pixel.
    RECT area = {};
    GetClientRect(control, &area);
    FillRect(dc, &area, under);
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

HBRUSH DialogLook::onBackground(HDC dc, FontKind kind) {
    SetBkMode(dc, TRANSPARENT);
    SelectObject(dc, font(kind));
    return background_.get();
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
    SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, flags);
    SetWindowPos(dialog, HWND_NOTOPMOST, 0, 0, 0, 0, flags);
}

void disableCloseAndMaximize(HWND dialog) {
    SetWindowLongPtrW(dialog, GWL_STYLE, GetWindowLongPtrW(dialog, GWL_STYLE) & ~WS_MAXIMIZEBOX);
    EnableMenuItem(GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
}

std::wstring loadText(UINT id) { return LoadResourceText(id); }

}  // namespace wizard
