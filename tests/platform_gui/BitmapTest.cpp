// Bitmaps of both kinds and their bits: sizes and row layouts, the kind a
// compatible bitmap takes, DIB row order, the fourth byte, the screen DC and
// drawing into monochrome bitmaps.
#include <climits>
#include <cstring>

#include "MemoryBitmap.h"

namespace {

using guitest::kBlack;
using guitest::kBlue;
using guitest::kGreen;
using guitest::kRed;
using guitest::kWhite;
using guitest::MemoryBitmap;

// Reads a bitmap's BITMAP description and expects GetObjectW to fill the whole structure. CBitmap
// arguments pass through their HBITMAP conversion.
BITMAP bitmapInfo(HBITMAP bitmap) {
    BITMAP info;
    EXPECT_EQ(GetObjectW(bitmap, sizeof(info), &info), int(sizeof(BITMAP)));
    return info;
}

// A 32-bit BI_RGB header with every other field zero, so there is no colour table and biSizeImage
// is 0. A positive height means bottom-up rows and a negative one top-down, as
// DibRowOrderFollowsTheHeightSign shows.
BITMAPINFO dibHeader(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

TEST(GdiBitmaps, GetObjectDescribesBothKinds) {
    struct Case {
        int width;
        UINT bits;
        LONG widthBytes;
    };
    // Rows are padded to a multiple of two bytes. 13 or 16 one-bit pixels fit in 2 bytes, 17 need
    // 3 and round up to 4, and a single pixel still takes 2. 13 pixels of 32 bits take 52.
    for (const Case& c : {Case{13, 1, 2}, Case{16, 1, 2}, Case{17, 1, 4}, Case{1, 1, 2}, Case{13, 32, 52}}) {
        CBitmap bitmap;
        ASSERT_TRUE(bitmap.CreateBitmap(c.width, 3, 1, c.bits, nullptr));
        BITMAP info;
        ASSERT_EQ(bitmap.GetBitmap(&info), int(sizeof(BITMAP)));
        EXPECT_EQ(info.bmType, 0);
        EXPECT_EQ(info.bmWidth, c.width);
        EXPECT_EQ(info.bmHeight, 3);
        EXPECT_EQ(info.bmWidthBytes, c.widthBytes) << c.width << " x " << c.bits;
        EXPECT_EQ(info.bmPlanes, 1);
        EXPECT_EQ(info.bmBitsPixel, c.bits);
        // CreateBitmap makes device-dependent bitmaps, so GetBitmap reports no bits pointer.
        EXPECT_EQ(info.bmBits, nullptr);
    }
}

TEST(GdiBitmaps, RefusesWhatGdiRefusesAndSizesThatWouldOverflow) {
    EXPECT_EQ(CreateBitmap(4, 4, 2, 1, nullptr), nullptr) << "two planes";
    EXPECT_EQ(CreateBitmap(4, 4, 1, 24, nullptr), nullptr) << "24 bits";
    EXPECT_EQ(CreateBitmap(-4, 4, 1, 32, nullptr), nullptr);
    // 65536 * 65536 * 4 bytes is 2^34, more than 32 bits can count.
    EXPECT_EQ(CreateBitmap(65536, 65536, 1, 32, nullptr), nullptr) << "2^34 bytes";
    EXPECT_EQ(CreateBitmap(INT_MAX, 1, 1, 1, nullptr), nullptr);
    // bits starts non-null, so each failing call below shows that it resets the pointer to null.
    void* bits = reinterpret_cast<void*>(1);
    // Each header is refused: height INT_MIN, width INT_MAX, a 2^34-byte top-down size, zero width
    // and negative width.
    for (const auto& [width, height] : {std::pair{1, INT_MIN}, std::pair{INT_MAX, 1}, std::pair{65536, -65536},
                                        std::pair{0, 4}, std::pair{-1, 4}}) {
        const BITMAPINFO info = dibHeader(width, height);
        EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr)
            << width << " x " << height;
        EXPECT_EQ(bits, nullptr);
    }
    BITMAPINFO info = dibHeader(4, 4);
    info.bmiHeader.biBitCount = 24;
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    // A zero size gives GDI's 1x1 monochrome stock bitmap, which stays.
    const HBITMAP empty = CreateBitmap(0, 7, 1, 32, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(bitmapInfo(empty).bmBitsPixel, 1);
    EXPECT_TRUE(DeleteObject(empty));
    EXPECT_EQ(GetObjectType(empty), OBJ_BITMAP);
}

TEST(GdiBitmaps, CompatibleBitmapTakesTheKindSelectedInTheDc) {
    CDC screen;
    screen.Attach(GetDC(nullptr));
    CDC memory;
    ASSERT_TRUE(memory.CreateCompatibleDC(&screen));
    CBitmap fromFresh, fromScreen, fromColour;
    ASSERT_TRUE(fromFresh.CreateCompatibleBitmap(&memory, 5, 4));
    EXPECT_EQ(bitmapInfo(fromFresh).bmBitsPixel, 1) << "a fresh memory DC holds a 1x1 monochrome bitmap";
    ASSERT_TRUE(fromScreen.CreateCompatibleBitmap(&screen, 5, 4));
    EXPECT_EQ(bitmapInfo(fromScreen).bmBitsPixel, 32);
    // With a 32-bit bitmap selected, the memory DC's compatible bitmaps take 32 bits. SelectObject
    // hands back the DC's original 1x1 bitmap.
    CBitmap* previous = memory.SelectObject(&fromScreen);
    ASSERT_NE(previous, nullptr);
    EXPECT_EQ(bitmapInfo(*previous).bmWidth, 1);
    ASSERT_TRUE(fromColour.CreateCompatibleBitmap(&memory, 2, 2));
    EXPECT_EQ(bitmapInfo(fromColour).bmBitsPixel, 32);
    // Putting the original back leaves fromScreen unselected before it is destroyed.
    memory.SelectObject(previous);
}

TEST(GdiBitmaps, MonochromeBitsArePackedRowsPaddedToTwoBytes) {
    MemoryBitmap mono(10, 2, true);
    // Set bits are white, and the leftmost pixel of each row is the most significant bit.
    mono.dc.SetPixelV(0, 0, kWhite);
    mono.dc.SetPixelV(9, 1, kWhite);
    // The bytes start at 0xEE so every byte the call writes shows. Pixel (0, 0) is the top bit of
    // byte 0 (0x80). Row 1 starts at byte 2 because 10 pixels pad to 2 bytes, and its pixel 9 is
    // bit 6 of byte 3 (0x40).
    BYTE bits[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(mono.bitmap.GetBitmapBits(sizeof(bits), bits), 4u);
    EXPECT_EQ(std::vector<BYTE>(bits, bits + 4), (std::vector<BYTE>{0x80, 0x00, 0x00, 0x40}));
    EXPECT_EQ(GetBitmapBits(mono.bitmap, 0, nullptr), 4) << "the byte count";

    // 0x55 alternates black and white over pixels 0 to 7, and 0xC0 makes pixels 8 and 9 white. The
    // second row is all white, and its padding bits do not appear as pixels.
    const BYTE pattern[4] = {0x55, 0xC0, 0xFF, 0xFF};
    EXPECT_EQ(mono.bitmap.SetBitmapBits(sizeof(pattern), pattern), 4u);
    EXPECT_EQ(mono.pixels(), (std::vector<COLORREF>{kBlack, kWhite, kBlack, kWhite, kBlack, kWhite, kBlack, kWhite,
                                                    kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite,
                                                    kWhite, kWhite, kWhite, kWhite}));
    // CreateBitmap takes the same layout; a short count changes only a part.
    CBitmap made;
    ASSERT_TRUE(made.CreateBitmap(10, 2, 1, 1, pattern));
    BYTE back[4] = {};
    made.GetBitmapBits(sizeof(back), back);
    // The second row's trailing 0xFF comes back as 0xC0 because its six padding bits are not kept;
    // row 0's 0xC0 already had them clear.
    EXPECT_EQ(std::vector<BYTE>(back, back + 4), (std::vector<BYTE>{0x55, 0xC0, 0xFF, 0xC0}))
        << "padding bits read as 0";
    // A one-byte write replaces only byte 0, the first eight pixels of row 0.
    const BYTE one = 0;
    EXPECT_EQ(made.SetBitmapBits(1, &one), 1u);
    EXPECT_EQ(made.GetBitmapBits(1, back), 1u);
    EXPECT_EQ(back[0], 0);
}

TEST(GdiBitmaps, ColourBitsCarryTheFourthByteWhichBlitsIgnore) {
    MemoryBitmap source(2, 1), target(2, 1);
    // Each 32-bit pixel is stored as blue, green, red, then the fourth byte, here 0x7F and 0xFF.
    const BYTE bits[8] = {1, 2, 3, 0x7F, 0x10, 0x20, 0x30, 0xFF};
    ASSERT_EQ(source.bitmap.SetBitmapBits(sizeof(bits), bits), 8u);
    BYTE back[8] = {};
    ASSERT_EQ(source.bitmap.GetBitmapBits(sizeof(back), back), 8u);
    EXPECT_EQ(std::memcmp(back, bits, sizeof(bits)), 0);
    // Bytes 1, 2 and 3 read as blue 1, green 2 and red 3.
    EXPECT_EQ(source.dc.GetPixel(0, 0), RGB(3, 2, 1));

    ASSERT_TRUE(target.dc.BitBlt(0, 0, 2, 1, &source.dc, 0, 0, SRCCOPY));
    const QImage copied = target.image();
    // The copy's fourth byte is 0 whatever the source held there.
    EXPECT_EQ(copied.pixel(0, 0), 0x00030201u);
    EXPECT_EQ(copied.pixel(1, 0), 0x00302010u);
}

TEST(GdiBitmaps, DibRowOrderFollowsTheHeightSign) {
    MemoryBitmap bitmap(2, 3);
    bitmap.fill({kRed, kRed, kGreen, kGreen, kBlue, kBlue});  // top to bottom
    CDC screen;
    screen.Attach(GetDC(nullptr));
    struct Case {
        int height;
        std::vector<uint32_t> rows;  // first pixel of each row in memory order
    };
    // Read as a uint32, a pixel is 0x00RRGGBB, so red is 0xFF0000. Height -3 lists the rows
    // top-down (red first); height 3 lists them bottom-up (blue first).
    for (const Case& c : {Case{-3, {0xFF0000, 0x00FF00, 0x0000FF}}, Case{3, {0x0000FF, 0x00FF00, 0xFF0000}}}) {
        BITMAPINFO info = dibHeader(2, c.height);
        // Filled with a marker value so any entry left unwritten would differ from the expected
        // rows.
        std::vector<uint32_t> pixels(6, 0xDEADBEEF);
        ASSERT_EQ(GetDIBits(screen, bitmap.bitmap, 0, 3, pixels.data(), &info, DIB_RGB_COLORS), 3);
        // Each row is 2 pixels wide, so the rows begin at indices 0, 2 and 4.
        EXPECT_EQ((std::vector<uint32_t>{pixels[0], pixels[2], pixels[4]}), c.rows) << c.height;

        // SetDIBits reads the same layout back.
        MemoryBitmap copy(2, 3);
        ASSERT_EQ(SetDIBits(screen, copy.bitmap, 0, 3, pixels.data(), &info, DIB_RGB_COLORS), 3);
        // SetDIBits with the same header must rebuild the original, so both directions agree on
        // the row order.
        EXPECT_EQ(copy.pixels(), bitmap.pixels()) << c.height;
    }
    // Part of the lines, and a request past the end.
    BITMAPINFO info = dibHeader(2, -3);
    std::vector<uint32_t> pixels(6, 0);
    EXPECT_EQ(GetDIBits(screen, bitmap.bitmap, 2, 5, pixels.data(), &info, DIB_RGB_COLORS), 1);
    EXPECT_EQ(pixels[0], 0x0000FFu);
    EXPECT_EQ(GetDIBits(screen, bitmap.bitmap, 3, 1, pixels.data(), &info, DIB_RGB_COLORS), 0);
    // Only the size asked for.
    BITMAPINFO query = dibHeader(2, -3);
    EXPECT_NE(GetDIBits(screen, bitmap.bitmap, 0, 3, nullptr, &query, DIB_RGB_COLORS), 0);
    // 2 pixels * 3 rows * 4 bytes = 24.
    EXPECT_EQ(query.bmiHeader.biSizeImage, 24u);
    // A header of another width or height is refused.
    BITMAPINFO other = dibHeader(3, -3);
    EXPECT_EQ(GetDIBits(screen, bitmap.bitmap, 0, 3, pixels.data(), &other, DIB_RGB_COLORS), 0);
}

TEST(GdiBitmaps, DibSectionBitsAreThePixels) {
    // Both row orders are tried, and the section's bits start zeroed.
    for (const int height : {3, -3}) {
        const BITMAPINFO info = dibHeader(2, height);
        void* bits = nullptr;
        CBitmap section;
        ASSERT_TRUE(section.Attach(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0)));
        ASSERT_NE(bits, nullptr);
        auto* pixels = static_cast<uint32_t*>(bits);
        EXPECT_EQ(pixels[0], 0u);
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&section);
        dc.FillSolidRect(0, 0, 2, 1, kRed);  // the top row
        // With a positive height the top row is the last of the three in memory, index 2; with a
        // negative height it is the first.
        const int topRow = height > 0 ? 2 : 0;
        EXPECT_EQ(pixels[topRow * 2] & 0xFFFFFF, 0xFF0000u) << height;
        // What the program writes directly, the DC reads.
        pixels[(2 - topRow) * 2 + 1] = 0x7F00FF00;
        EXPECT_EQ(dc.GetPixel(1, 2), kGreen) << height;
        EXPECT_EQ(bitmapInfo(section).bmBitsPixel, 32);
    }
}

TEST(GdiBitmaps, MonochromeTargetsTakeTheNearerOfBlackAndWhite) {
    struct Case {
        COLORREF color;
        COLORREF stored;
    };
    // The results match comparing the channel sum with half of 765. 128+128+127 = 383 gives white
    // and 127+128+127 = 382 gives black; red's 255 gives black and yellow's 510 gives white.
    const Case cases[] = {{RGB(200, 200, 200), kWhite}, {RGB(100, 100, 100), kBlack}, {RGB(128, 128, 127), kWhite},
                          {RGB(127, 128, 127), kBlack}, {kRed, kBlack},                {RGB(255, 255, 0), kWhite}};
    for (const Case& c : cases) {
        MemoryBitmap mono(4, 3, true);
        // The colour is drawn three ways, each of which must convert alike: a fill on row 0, a pen
        // line on row 1, and SetPixel at (0, 2).
        mono.dc.FillSolidRect(0, 0, 4, 1, c.color);
        CPen pen(PS_SOLID, 1, c.color);
        mono.dc.SelectObject(&pen);
        mono.dc.MoveTo(0, 1);
        mono.dc.LineTo(4, 1);
        // SetPixel returns the colour asked for, not the black or white it stored.
        EXPECT_EQ(mono.dc.SetPixel(0, 2, c.color), c.color);
        const std::vector<COLORREF> pixels = mono.pixels();
        // Index y * 4 + x picks the ends of rows 0 and 1 and the start of row 2.
        for (const int i : {0, 3, 4, 7, 8}) EXPECT_EQ(pixels[i], c.stored) << std::hex << c.color << " pixel " << i;
    }
}

TEST(GdiBitmaps, TheScreenDcDiscardsDrawing) {
    const HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(GetObjectType(screen), OBJ_DC);
    // The screen DC has no readable pixels. Drawing on it gives CLR_INVALID, blits into it succeed
    // and are discarded, and blits from it fail.
    EXPECT_EQ(SetPixel(screen, 0, 0, kRed), CLR_INVALID);
    EXPECT_EQ(GetPixel(screen, 0, 0), CLR_INVALID);
    MemoryBitmap source(2, 2);
    EXPECT_TRUE(BitBlt(screen, 0, 0, 2, 2, source.dc, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(source.dc, 0, 0, 2, 2, screen, 0, 0, SRCCOPY)) << "the screen has no pixels to read";
    EXPECT_EQ(SelectObject(screen, source.bitmap), nullptr) << "bitmaps go only into memory DCs";
    EXPECT_EQ(GetDC(reinterpret_cast<HWND>(8)), nullptr);
    // ReleaseDC gives 0 for a memory DC and 1 for the screen DC; after that the screen handle no
    // longer names an object.
    EXPECT_EQ(ReleaseDC(nullptr, source.dc), 0);
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    EXPECT_EQ(GetObjectType(screen), 0u);
}

}  // namespace
