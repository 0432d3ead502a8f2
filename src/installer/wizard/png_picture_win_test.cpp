// The program's PNG pictures decoded through GDI+ into bitmaps: each has its
// drawn size, and sample pixels keep the colours of the drawing (the banner's
// orange bar, the progress picture's screen stand, the icons' backgrounds).
#include "installer/wizard/png_picture_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "installer/wizard/progress_picture_win.h"
#include "installer/wizard/scoped_gdi_win.h"
#include "installer/wizard/wizard_logic.h"
#include "resources/resource_ids.h"

namespace {

struct Sample {
    int x;
    int y;
    COLORREF colour;
};

struct Picture {
    UINT id;
    int width;
    int height;
    std::vector<Sample> samples;
};

// The colours of scripts/make_artwork.
const COLORREF kOrange = RGB(240, 140, 40);
const COLORREF kLight = RGB(36, 122, 140);
const COLORREF kDeep = RGB(16, 76, 96);
const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBeige = RGB(231, 229, 213);
const COLORREF kGreen = RGB(50, 205, 50);
const COLORREF kRed = RGB(205, 40, 40);

// The pixels of `bitmap` as top-down rows of COLORREFs.
std::vector<COLORREF> pixelsOf(HBITMAP bitmap, int width, int height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<RGBQUAD> quads(static_cast<size_t>(width) * static_cast<size_t>(height));
    wizard::ScopedWindowDc screen(nullptr);
    EXPECT_EQ(height, GetDIBits(screen.get(), bitmap, 0, static_cast<UINT>(height), quads.data(),
                                &info, DIB_RGB_COLORS));
    std::vector<COLORREF> pixels;
    for (const RGBQUAD& q : quads) pixels.push_back(RGB(q.rgbRed, q.rgbGreen, q.rgbBlue));
    return pixels;
}

// Whether `a` and `b` differ by at most `tolerance` in each channel.
bool closeColours(COLORREF a, COLORREF b, int tolerance) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance &&
           std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

// At 96 DPI each picture has its own pixels; at 144 and 192 DPI it is scaled
// by the same factor as the text, and the middle of each sampled pixel keeps
// its colour (within what smoothing changes).
TEST(PngPictureWinTest, EveryPictureDecodesAtItsSizeForTheDpiWithTheDrawnColours) {
    const Picture pictures[] = {
        {IDB_BANNER,
         500,
         60,
         {{250, 58, kOrange}, {250, 0, kLight}, {499, 59, kOrange}, {34, 29, kWhite}}},
        {IDB_PROGRESS_PICTURE, 480, 200, {{0, 0, kWhite}, {240, 155, kDeep}, {240, 90, kWhite}}},
        {IDB_ERROR_ICON, 32, 32, {{0, 0, kWhite}, {16, 16, kWhite}, {16, 3, kRed}}},
        {IDB_SUCCESS_ICON, 32, 32, {{0, 0, kBeige}, {16, 4, kGreen}}},
    };
    const struct {
        int dpi;
        int tolerance;
    } scales[] = {{96, 0}, {144, 24}, {192, 24}};
    for (const auto& scale : scales) {
        for (const Picture& picture : pictures) {
            SCOPED_TRACE(testing::Message() << picture.id << " at " << scale.dpi << " dpi");
            wizard::ScopedBitmap bitmap(wizard::loadPngPicture(picture.id, scale.dpi));
            ASSERT_TRUE(bitmap);
            BITMAP info = {};
            ASSERT_NE(0, GetObjectW(bitmap.get(), sizeof info, &info));
            EXPECT_EQ(picture.width * scale.dpi / 96, info.bmWidth);
            EXPECT_EQ(picture.height * scale.dpi / 96, info.bmHeight);
            const std::vector<COLORREF> pixels =
                pixelsOf(bitmap.get(), info.bmWidth, info.bmHeight);
            for (const Sample& s : picture.samples) {
                // The middle of source pixel (x, y) once scaled.
                const int x = (2 * s.x + 1) * scale.dpi / 192;
                const int y = (2 * s.y + 1) * scale.dpi / 192;
                const COLORREF drawn = pixels[static_cast<size_t>(y * info.bmWidth + x)];
                EXPECT_TRUE(closeColours(s.colour, drawn, scale.tolerance))
                    << "pixel " << x << "," << y << ": " << std::hex << drawn << " for "
                    << s.colour;
            }
        }
    }
}

// At 150 and 200 % the picture drawn at that size is shown as it was drawn,
// not the 96-DPI picture enlarged (whose edges would be soft beside the
// text); between the drawn sizes the nearest is scaled to the DPI.
TEST(PngPictureWinTest, AtTheDrawnSizesThePictureIsTheOneDrawnThere) {
    const UINT pictures[] = {IDB_BANNER, IDB_PROGRESS_PICTURE, IDB_ERROR_ICON, IDB_SUCCESS_ICON};
    for (UINT id : pictures) {
        wizard::ScopedBitmap own(wizard::decodePngResource(id));
        BITMAP ownInfo = {};
        ASSERT_NE(0, GetObjectW(own.get(), sizeof ownInfo, &ownInfo)) << id;
        for (int dpi : {96, 120, 144, 192}) {
            SCOPED_TRACE(testing::Message() << id << " at " << dpi << " dpi");
            const int scale = wizard::nearestPictureScale(dpi);
            const UINT drawnThere = wizard::pictureResource(id, scale);
            if (scale != 100) {
                EXPECT_NE(id, drawnThere) << "a picture of its own at " << scale;
            }
            wizard::ScopedBitmap drawn(wizard::decodePngResource(drawnThere));
            wizard::ScopedBitmap shown(wizard::loadPngPicture(id, dpi));
            BITMAP drawnInfo = {};
            BITMAP shownInfo = {};
            ASSERT_NE(0, GetObjectW(drawn.get(), sizeof drawnInfo, &drawnInfo));
            ASSERT_NE(0, GetObjectW(shown.get(), sizeof shownInfo, &shownInfo));
            EXPECT_EQ(ownInfo.bmWidth * scale / 100, drawnInfo.bmWidth);
            EXPECT_EQ(ownInfo.bmHeight * scale / 100, drawnInfo.bmHeight);
            EXPECT_EQ(MulDiv(ownInfo.bmWidth, dpi, 96), shownInfo.bmWidth);
            EXPECT_EQ(MulDiv(ownInfo.bmHeight, dpi, 96), shownInfo.bmHeight);
            if (dpi * 100 != 96 * scale) continue;
            EXPECT_TRUE(pixelsOf(drawn.get(), drawnInfo.bmWidth, drawnInfo.bmHeight) ==
                        pixelsOf(shown.get(), shownInfo.bmWidth, shownInfo.bmHeight))
                << "shown as drawn";
        }
    }
}

TEST(PngPictureWinTest, AMissingOrUndecodablePictureGivesNoBitmap) {
    // 1 is the process manifest: a resource, but not of the pictures' type.
    EXPECT_EQ(nullptr, wizard::loadPngPicture(1));
    EXPECT_EQ(nullptr, wizard::loadPngPicture(65000));
    EXPECT_EQ(nullptr, wizard::decodePngResource(65000));
}

}  // namespace

namespace {

// A 4 x 4 picture of one colour as the bytes of a BMP file.
std::string bmpOfColour(COLORREF colour) {
    const int side = 4;
    const DWORD rowSize = side * 3;  // 12: already a multiple of 4
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + rowSize * side;
    info.biSize = sizeof info;
    info.biWidth = side;
    info.biHeight = side;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    std::string bytes(reinterpret_cast<const char*>(&file), sizeof file);
    bytes.append(reinterpret_cast<const char*>(&info), sizeof info);
    for (int i = 0; i < side * side; ++i) {
        bytes += static_cast<char>(GetBValue(colour));
        bytes += static_cast<char>(GetGValue(colour));
        bytes += static_cast<char>(GetRValue(colour));
    }
    return bytes;
}

// What `picture` drew into a large magenta area at `dpi`: the colour at (1, 1)
// and the size of the box around every pixel it painted.
struct Drawn {
    COLORREF corner;
    SIZE size;
};

Drawn drawnAt(wizard::ProgressPicture& picture, int dpi, bool shorter = false) {
    const COLORREF kUnpainted = RGB(255, 0, 255);
    const int width = 1100;
    const int height = 500;
    wizard::ScopedWindowDc screen(nullptr);
    wizard::ScopedBitmap canvas(CreateCompatibleBitmap(screen.get(), width, height));
    std::vector<COLORREF> pixels;
    {
        wizard::ScopedMemoryDc memory(screen.get());
        memory.select(canvas.get());
        wizard::ScopedBrush unpainted(CreateSolidBrush(kUnpainted));
        const RECT area = {0, 0, width, height};
        FillRect(memory.get(), &area, unpainted.get());
        picture.draw(memory.get(), area, shorter, dpi);
    }
    pixels = pixelsOf(canvas.get(), width, height);
    RECT box = {width, height, 0, 0};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (pixels[static_cast<size_t>(y * width + x)] == kUnpainted) continue;
            box.left = std::min<LONG>(box.left, x);
            box.top = std::min<LONG>(box.top, y);
            box.right = std::max<LONG>(box.right, x + 1);
            box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    }
    const SIZE size = {std::max<LONG>(0, box.right - box.left),
                       std::max<LONG>(0, box.bottom - box.top)};
    return {pixels[static_cast<size_t>(width + 1)], size};
}

}  // namespace

// The progress dialog decodes the fetched picture from the bytes the download
// accepted, and draws its own picture when there are none or they do not decode.
TEST(ProgressPictureWinTest, DrawsTheAcceptedBytesOrItsOwnPicture) {
    const COLORREF fetched = RGB(10, 200, 30);
    wizard::ScopedBitmap own(wizard::loadPngPicture(IDB_PROGRESS_PICTURE));
    ASSERT_NE(nullptr, own.get());
    BITMAP size = {};
    ASSERT_NE(0, GetObjectW(own.get(), sizeof size, &size));
    const COLORREF ownColour = pixelsOf(own.get(), size.bmWidth, size.bmHeight)[size.bmWidth + 1];
    ASSERT_NE(fetched, ownColour);

    wizard::setAcceptedPromoPicture(bmpOfColour(fetched));
    wizard::ProgressPicture accepted(wizard::acceptedPromoPicture(), IDB_PROGRESS_PICTURE);
    EXPECT_EQ(fetched, drawnAt(accepted, 96).corner);
    wizard::setAcceptedPromoPicture(std::string());

    for (const std::string& bytes : {std::string(), std::string("not a picture")}) {
        wizard::ProgressPicture picture(bytes, IDB_PROGRESS_PICTURE);
        EXPECT_EQ(ownColour, drawnAt(picture, 96).corner) << bytes;
    }
}

// Both pictures grow with the DPI as the text does: at 144 DPI half as large
// again, at 192 DPI twice as large; the shorter picture of the Japanese pages
// loses 15 pixels at 96 DPI, as many more as the DPI asks.
TEST(ProgressPictureWinTest, DrawsEitherPictureScaledForTheDpi) {
    for (const int dpi : {96, 144, 192}) {
        SCOPED_TRACE(testing::Message() << dpi << " dpi");
        wizard::ProgressPicture fetched(bmpOfColour(RGB(10, 200, 30)), IDB_PROGRESS_PICTURE);
        const Drawn small = drawnAt(fetched, dpi);
        EXPECT_EQ(4 * dpi / 96, small.size.cx);
        EXPECT_EQ(4 * dpi / 96, small.size.cy);

        wizard::ProgressPicture own(std::string(), IDB_PROGRESS_PICTURE);
        const Drawn full = drawnAt(own, dpi);
        EXPECT_EQ(480 * dpi / 96, full.size.cx);
        EXPECT_EQ(200 * dpi / 96, full.size.cy);
        const Drawn shorter = drawnAt(own, dpi, true);
        EXPECT_EQ(480 * dpi / 96, shorter.size.cx);
        EXPECT_NEAR(185 * dpi / 96, shorter.size.cy, 1);  // rounding
    }
}
