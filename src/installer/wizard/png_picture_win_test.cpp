// The program's PNG pictures decoded through GDI+ into bitmaps: each has its
// drawn size, and sample pixels keep the colours of the drawing (the banner's
// orange bar, the progress picture's screen stand, the icons' backgrounds).
#include "installer/wizard/png_picture_win.h"

#include <gtest/gtest.h>

#include <string>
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

// The colour at (1, 1) after `picture` drew itself into a white area.
COLORREF drawnColour(wizard::ProgressPicture& picture) {
    const int width = 400;
    const int height = 300;
    wizard::ScopedWindowDc screen(nullptr);
    wizard::ScopedBitmap canvas(CreateCompatibleBitmap(screen.get(), width, height));
    wizard::ScopedMemoryDc memory(screen.get());
    memory.select(canvas.get());
    PatBlt(memory.get(), 0, 0, width, height, WHITENESS);
    const RECT area = {0, 0, width, height};
    picture.draw(memory.get(), area, false);
    return GetPixel(memory.get(), 1, 1);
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
    EXPECT_EQ(fetched, drawnColour(accepted));
    wizard::setAcceptedPromoPicture(std::string());

    for (const std::string& bytes : {std::string(), std::string("not a picture")}) {
        wizard::ProgressPicture picture(bytes, IDB_PROGRESS_PICTURE);
        EXPECT_EQ(ownColour, drawnColour(picture)) << bytes;
    }
}
