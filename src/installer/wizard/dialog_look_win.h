// DialogLook holds what every page of the wizard draws with: the beige
// background brush, the banner bitmap stretched over control 2040, the
// pictures and the fonts chosen by the system's country, both at the window's DPI. A dialog creates
// its look in WM_INITDIALOG and releases it when it ends.
//
// Beside it, the small rules all pages share: colouring the progress bars,
// bringing a page to the front, stacking a column of texts by their heights,
// and the texts of the string table in the UI language.
#pragma once

#include "foundation/win.h"

#include <string>
#include <utility>
#include <vector>

#include "installer/wizard/scoped_gdi_win.h"

namespace wizard {

// Colours of the pages.
const COLORREF kBackgroundColour = RGB(231, 229, 213);
const COLORREF kProgressBarColour = RGB(50, 205, 50);
const COLORREF kProgressBackColour = RGB(255, 255, 255);
// Texts that open a web page and are no SysLink control (those take the
// system's link colour), as the removal pages colour their links.
const COLORREF kLinkColour = RGB(33, 79, 131);

enum class FontKind {
    kNormal10,     // body texts and buttons
    kBold12,       // titles
    kSmall8,       // small texts
    kUnderlined8,  // link-like statics
    kBold11,       // titles of the completion panes
    kCount
};

// The face for this system: its country (LOCALE_SENGCOUNTRY of the system
// default locale) and Windows version.
std::string systemFontFace();

// The dots per inch that `window` is drawn at (the screen's when the system
// cannot say per window).
int dpiOf(HWND window);

class DialogLook {
  public:
    DialogLook() = default;
    DialogLook(const DialogLook&) = delete;
    DialogLook& operator=(const DialogLook&) = delete;

    // Creates the background brush and loads the banner drawn nearest to the
    // DPI of `dialog`; fonts are made when first asked for, for that DPI.
    void create(HWND dialog);
    // Deletes every object made so far.
    void release();

    HBRUSH background() const { return background_.get(); }
    // The font of `kind`, null when it cannot be created (logged).
    HFONT font(FontKind kind);
    // Sets the font of `kind` on control `id` of the dialog.
    void setFont(int id, FontKind kind);
    // Sets the font of `kind` on every child control.
    void setFontOnAll(FontKind kind);
    // The window moved to a display of `dpi`: the fonts and the banner are made
    // again for it and the fonts set again on the controls that had them;
    // pictures are made again when next drawn.
    void rescale(int dpi);

    // Draws the banner over the client area of `control` on `dc`; returns the
    // stock null brush for WM_CTLCOLORSTATIC.
    HBRUSH paintBanner(HDC dc, HWND control);
    // Fills `control` with `under` (what the picture sits on) and draws
    // picture `bitmapId` at its top left, at its own size scaled for the
    // dialog's DPI (no picture when it cannot be loaded); returns the stock
    // null brush.
    HBRUSH paintBitmap(HDC dc, HWND control, UINT bitmapId, HBRUSH under);
    // The dots per inch the dialog is drawn at.
    int dpi() const { return dpi_; }
    // Transparent text in `font` on the background brush.
    HBRUSH onBackground(HDC dc, FontKind font);
    // Text in `font` on the stock white brush.
    HBRUSH onWhite(HDC dc, FontKind font);
    // The background colour for a SysLink control on the background. A SysLink
    // may delete the brush its page gives it (Wine's does, after every paint),
    // so a link gets the stock DC brush in that colour, which cannot be deleted,
    // and never the page's own brush.
    static HBRUSH linkOnBackground(HDC dc);

  private:
    HWND dialog_ = nullptr;
    int dpi_ = 96;
    ScopedBrush background_;
    ScopedBitmap banner_;
    ScopedBitmap picture_;
    UINT pictureId_ = 0;
    int pictureDpi_ = 0;
    ScopedFont fonts_[static_cast<int>(FontKind::kCount)];
    // The fonts set so far, to set again after a change of DPI.
    bool allSet_ = false;
    FontKind allKind_ = FontKind::kNormal10;
    std::vector<std::pair<int, FontKind>> set_;
};

// Background white and bar green on progress bar `id` of `dialog`.
void colourProgressBar(HWND dialog, int id);

// Brings `dialog` to the front: on Windows XP and older by giving the
// foreground to `defaultButton` (a control id), later by raising the window
// to the top of the z-order and back, shown, without moving it.
void bringToFront(HWND dialog, int defaultButton);

// Removes the maximize box and greys the system menu's Close item.
void disableCloseAndMaximize(HWND dialog);

// One control of a column of texts, and the space above it in dialog units.
struct ColumnEntry {
    int id;
    int gapAbove;
};
// Space between two paragraphs, and between a paragraph and its link.
const int kParagraphGap = 6;
const int kLinkGap = 2;

// Lays out a column of texts from the top of its first visible control: each
// text (static, SysLink, check box) becomes as tall as it needs at its width in
// its font, and the next visible control starts its gap below it; hidden
// controls take no room and buttons keep their height. So a text that wraps
// one line more than in another language pushes what follows down instead of
// touching it.
void stackColumn(HWND dialog, const ColumnEntry* entries, size_t count);
template <size_t N>
void stackColumn(HWND dialog, const ColumnEntry (&entries)[N]) {
    stackColumn(dialog, entries, N);
}

// The height in pixels that the text of `control` needs at the control's width
// in its font, at least one line; 0 for a control that shows no text.
int neededTextHeight(HWND control);

// String `id` of the string table in the UI language (English when that
// language lacks it; empty after an ERROR record when neither has it).
std::wstring loadText(UINT id);

}  // namespace wizard
