// The program's PNG pictures decoded through GDI+ into bitmaps: each has its
// drawn size, and sample pixels keep the colours of the drawing (the banner's
// orange bar, the progress picture's screen stand, the icons' backgrounds).
#include "installer/wizard/png_picture_win.h"

#include <gtest/gtest.h>

#include <vector>

#include "installer/wizard/progress_picture_win.h"
#include "installer/wizard/scoped_gdi_win.h"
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

TEST(PngPictureWinTest, EveryPictureDecodesAtItsSizeWithTheDrawnColours) {
    const Picture pictures[] = {
        {IDB_BANNER,
         500,
         60,
         {{250, 58, kOrange}, {250, 0, kLight}, {499, 59, kOrange}, {34, 29, kWhite}}},
        {IDB_PROGRESS_PICTURE, 480, 200, {{0, 0, kWhite}, {240, 155, kDeep}, {240, 90, kWhite}}},
        {IDB_ERROR_ICON, 32, 32, {{0, 0, kWhite}, {16, 16, kWhite}, {16, 3, kRed}}},
        {IDB_SUCCESS_ICON, 32, 32, {{0, 0, kBeige}, {16, 4, kGreen}}},
    };
    for (const Picture& picture : pictures) {
        SCOPED_TRACE(picture.id);
        wizard::ScopedBitmap bitmap(wizard::loadPngPicture(picture.id));
        ASSERT_TRUE(bitmap);
        BITMAP info = {};
        ASSERT_NE(0, GetObjectW(bitmap.get(), sizeof info, &info));
        EXPECT_EQ(picture.width, info.bmWidth);
        EXPECT_EQ(picture.height, info.bmHeight);
        const std::vector<COLORREF> pixels = pixelsOf(bitmap.get(), info.bmWidth, info.bmHeight);
        for (const Sample& s : picture.samples) {
            EXPECT_EQ(s.colour, pixels[static_cast<size_t>(s.y * info.bmWidth + s.x)])
                << "pixel " << s.x << "," << s.y;
        }
    }
}

TEST(PngPictureWinTest, AMissingOrUndecodablePictureGivesNoBitmap) {
    // 1 is the process manifest: a resource, but not of the pictures' type.
    EXPECT_EQ(nullptr, wizard::loadPngPicture(1));
    EXPECT_EQ(nullptr, wizard::loadPngPicture(65000));
}

}  // namespace

namespace {

bool looksLike(COLORREF a, COLORREF b) {
    const auto close = [](int x, int y) { return x - y <= 12 && y - x <= 12; };
    return close(GetRValue(a), GetRValue(b)) && close(GetGValue(a), GetGValue(b)) &&
           close(GetBValue(a), GetBValue(b));
}

TEST(PngPictureWinTest, TheProgressPictureIsDrawnForTheWindowsDpi) {
    // The fallback picture (480x200 for 96 DPI); its screen stand is at 240,155.
    const int width = 1000;
    const int height = 420;
    wizard::ScopedWindowDc screen(nullptr);
    for (const int dpi : {96, 144, 192}) {
        SCOPED_TRACE(dpi);
        wizard::ProgressPicture picture("", IDB_PROGRESS_PICTURE);
        wizard::ScopedMemoryDc memory(screen.get());
        wizard::ScopedBitmap canvas(CreateCompatibleBitmap(screen.get(), width, height));
        memory.select(canvas.get());
        RECT area = {0, 0, width, height};
        FillRect(memory.get(), &area, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        picture.draw(memory.get(), area, false, dpi);
        const int scaledWidth = 480 * dpi / 96;
        const int scaledHeight = 200 * dpi / 96;
        EXPECT_TRUE(looksLike(kDeep, GetPixel(memory.get(), 240 * dpi / 96, 155 * dpi / 96)));
        EXPECT_TRUE(looksLike(kWhite, GetPixel(memory.get(), scaledWidth - 2, 1))) << "drawn to its edge";
        EXPECT_EQ(RGB(0, 0, 0), GetPixel(memory.get(), scaledWidth + 2, scaledHeight + 2))
            << "and no further";
    }
}

}  // namespace
