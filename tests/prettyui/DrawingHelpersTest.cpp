// The drawing helpers of the controls: a bitmap drawn with a key colour left
// out, a bitmap stretched in place, and the off-screen DC.
#include <gtest/gtest.h>

#include <vector>

#include "prettyui/MemDC.h"
#include "prettyui/StretchBitmap.h"
#include "prettyui/TransparentBitmap.h"

namespace {

// The magenta key colour that transparent drawing leaves out.
constexpr COLORREF kKey = RGB(255, 0, 255);

// A colour bitmap in a memory DC whose pixels are given row by row.
struct Picture {
    // The bitmap is made compatible with the screen DC, not the memory DC, which would give a
    // monochrome bitmap; pixels are laid out row by row (x = i % width, y = i / width), so
    // `pixels` must hold width * height entries.
    Picture(int width, int height, const std::vector<COLORREF>& pixels) : width(width), height(height) {
        CDC screen;
        screen.Attach(GetDC(nullptr));
        bitmap.CreateCompatibleBitmap(&screen, width, height);
        ReleaseDC(nullptr, screen.Detach());
        dc.CreateCompatibleDC(nullptr);
        // The replaced bitmap is kept so that the destructor can select it back, which frees
        // `bitmap` from the DC before the members go.
        previous = SelectObject(dc, bitmap);
        for (int i = 0; i < width * height; ++i) dc.SetPixel(i % width, i / width, pixels[i]);
    }
    ~Picture() { SelectObject(dc, previous); }
    std::vector<COLORREF> pixels() const {
        std::vector<COLORREF> result;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) result.push_back(dc.GetPixel(x, y));
        }
        return result;
    }
    // A picture whose every pixel differs from the others and from the key.
    static std::vector<COLORREF> numbered(int width, int height, int salt) {
        std::vector<COLORREF> pixels;
        for (int i = 0; i < width * height; ++i) pixels.push_back(RGB(salt, i, 10));
        return pixels;
    }

    int width, height;
    CBitmap bitmap;
    CDC dc;
    HGDIOBJ previous = nullptr;
};

TEST(DrawTransparentBitmap, DrawsWhatTransparentBltDrawsAndKeepsTheSource) {
    const COLORREF a = RGB(1, 2, 3), b = RGB(200, 100, 50), w = RGB(255, 255, 255), k = kKey;
    // The key in corners, an edge and the middle; white must stay.
    const std::vector<COLORREF> source = {k, a, b, k,  //
                                          a, k, w, b,  //
                                          k, b, a, k};
    struct Case {
        const char* name;
        int x, y;
    };
    const Case cases[] = {
        {"inside", 2, 1},         {"over the top-left corner", -2, -1}, {"over the bottom-right corner", 5, 3},
        {"wholly outside", 9, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture sprite(4, 3, source);
        Picture drawn(7, 5, Picture::numbered(7, 5, 40));
        Picture expected(7, 5, Picture::numbered(7, 5, 40));
        // Each case draws on a fresh numbered 7 x 5 target and on an identical one through
        // TransparentBlt; the corner cases clip the 4 x 3 sprite, and the last puts it wholly off
        // the target.
        DrawTransparentBitmap(drawn.dc, sprite.bitmap, c.x, c.y, kKey);
        expected.dc.TransparentBlt(c.x, c.y, 4, 3, &sprite.dc, 0, 0, 4, 3, kKey);
        EXPECT_EQ(drawn.pixels(), expected.pixels());
        EXPECT_EQ(sprite.pixels(), source);
    }
}

TEST(DrawTransparentBitmap, UnknownBitmapOrTargetDrawsNothing) {
    Picture target(3, 2, Picture::numbered(3, 2, 7));
    Picture sprite(2, 2, Picture::numbered(2, 2, 9));
    // Calls with a null bitmap or a null DC must return without drawing on either picture.
    DrawTransparentBitmap(target.dc, nullptr, 0, 0, kKey);
    DrawTransparentBitmap(nullptr, sprite.bitmap, 0, 0, kKey);
    EXPECT_EQ(target.pixels(), Picture::numbered(3, 2, 7));
    EXPECT_EQ(sprite.pixels(), Picture::numbered(2, 2, 9));
}

TEST(StretchBitmap, RepeatsAOneRowPictureOnEveryRow) {
    const std::vector<COLORREF> row = Picture::numbered(15, 1, 3);
    CBitmap bitmap;
    {
        Picture source(15, 1, row);
        bitmap.Attach(source.bitmap.Detach());
    }
    // Stretching 15 x 1 to 15 x 40 must copy the single row into all 40 rows.
    StretchBitmap(&bitmap, 15, 40);
    BITMAP size;
    ASSERT_EQ(bitmap.GetBitmap(&size), int(sizeof size));
    EXPECT_EQ(size.bmWidth, 15);
    EXPECT_EQ(size.bmHeight, 40);
    EXPECT_EQ(size.bmBitsPixel, 32) << "keeps its kind";
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    // The stretched bitmap is read back through a fresh memory DC, and the DC's own bitmap is put
    // back afterwards.
    const HGDIOBJ previous = SelectObject(dc, bitmap);
    for (int y = 0; y < 40; ++y) {
        std::vector<COLORREF> stretched;
        for (int x = 0; x < 15; ++x) stretched.push_back(dc.GetPixel(x, y));
        EXPECT_EQ(stretched, row) << "row " << y;
    }
    SelectObject(dc, previous);
}

TEST(StretchBitmap, SizeNoBitmapCanHaveLeavesItAsItWas) {
    Picture picture(2, 2, Picture::numbered(2, 2, 5));
    const HGDIOBJ handle = picture.bitmap.GetSafeHandle();
    // A zero width or a negative height leaves the same handle and the same pixels; a null pointer
    // and a CBitmap without a handle are accepted too, and the empty one stays empty.
    for (const CSize size : {CSize(0, 4), CSize(4, -1)}) {
        StretchBitmap(&picture.bitmap, size.cx, size.cy);
        EXPECT_EQ(picture.bitmap.GetSafeHandle(), handle);
    }
    EXPECT_EQ(picture.pixels(), Picture::numbered(2, 2, 5));
    StretchBitmap(nullptr, 4, 4);
    CBitmap empty;
    StretchBitmap(&empty, 4, 4);
    EXPECT_EQ(empty.GetSafeHandle(), nullptr);
}

TEST(MemDC, CopiesBackOnlyWithTheFlag) {
    constexpr COLORREF kDrawn = RGB(0, 0, 255);
    for (const bool copyBack : {true, false}) {
        SCOPED_TRACE(copyBack);
        Picture target(4, 3, Picture::numbered(4, 3, 1));
        {
            PrettyUI::Helpers::CMemDC memory(&target.dc, CRect(0, 0, 4, 3), copyBack);
            memory.FillSolidRect(0, 0, 4, 3, kDrawn);
            EXPECT_EQ(target.pixels(), Picture::numbered(4, 3, 1)) << "nothing shows before the end";
        }
        EXPECT_EQ(target.pixels(), copyBack ? std::vector<COLORREF>(12, kDrawn) : Picture::numbered(4, 3, 1));
    }
}

TEST(MemDC, DeletesItsOwnObjectsAndKeepsTheCallersFont) {
    Picture target(4, 3, Picture::numbered(4, 3, 1));
    CFont font;
    LOGFONTW description;
    description.lfHeight = -12;
    ASSERT_TRUE(font.CreateFontIndirect(&description));

    // The handles are kept past the block so that the checks after it can see both were deleted;
    // GetObjectType returns 0 for a handle that no longer exists.
    HDC memoryDC = nullptr;
    HGDIOBJ offScreen = nullptr;
    {
        PrettyUI::Helpers::CMemDC memory(&target.dc, CRect(0, 0, 4, 3), true);
        memoryDC = memory;
        // A new memory DC starts with the stock system font.
        EXPECT_EQ(GetCurrentObject(memory, OBJ_FONT), GetStockObject(SYSTEM_FONT));
        offScreen = GetCurrentObject(memory, OBJ_BITMAP);
        BITMAP size;
        ASSERT_EQ(GetObjectW(offScreen, sizeof size, &size), int(sizeof size));
        EXPECT_EQ(size.bmWidth, 4);
        EXPECT_EQ(size.bmHeight, 3);
        EXPECT_EQ(size.bmBitsPixel, 32) << "compatible with the colour target";
        memory.FillSolidRect(0, 0, 4, 3, RGB(0, 255, 0));
        // The caller's font is still selected when the CMemDC ends; the checks below show that the
        // font survives while the DC and its bitmap do not.
        memory.SelectObject(&font);
    }
    EXPECT_EQ(target.dc.GetPixel(3, 2), RGB(0, 255, 0)) << "copied back before letting go of its bitmap";
    EXPECT_EQ(GetObjectType(memoryDC), 0u);
    EXPECT_EQ(GetObjectType(offScreen), 0u);
    EXPECT_EQ(GetObjectType(font), OBJ_FONT) << "the caller's font stays the caller's";

    // Without a target no DC is made.
    PrettyUI::Helpers::CMemDC withoutTarget(nullptr, CRect(0, 0, 4, 3), true);
    EXPECT_EQ(withoutTarget.GetSafeHdc(), nullptr);
}

}  // namespace
