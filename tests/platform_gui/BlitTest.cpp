// Block transfers: raster-operation truth tables on both bitmap kinds, GDI's
// conversions between the kinds, the mask and XOR composites the skinned
// controls build from them, key-colour and stretching blits, and clipping.
#include <climits>

#include "MemoryBitmap.h"

namespace {

using guitest::kBlack;
using guitest::kBlue;
using guitest::kGreen;
using guitest::kRed;
using guitest::kWhite;
using guitest::MemoryBitmap;

// A raster operation paired with its name for failure messages.
struct Rop {
    const char* name;
    DWORD code;
};
// Ten operations that draw from the source, the pattern, the destination, or none of them.
const Rop kRops[] = {{"SRCCOPY", SRCCOPY},       {"SRCAND", SRCAND},       {"SRCPAINT", SRCPAINT},
                     {"SRCINVERT", SRCINVERT},   {"NOTSRCCOPY", NOTSRCCOPY}, {"PATCOPY", PATCOPY},
                     {"BLACKNESS", BLACKNESS},   {"WHITENESS", WHITENESS}, {"PATINVERT", PATINVERT},
                     {"DSTINVERT", DSTINVERT}};

// With pattern 0xF0, source 0xCC and destination 0xAA in every channel, each
// channel of the result is the operation's truth table byte.
TEST(GdiBlits, ColourRopTruthTables) {
    for (const Rop& rop : kRops) {
        MemoryBitmap source(1, 1), target(1, 1);
        source.fill({RGB(0xCC, 0xCC, 0xCC)});
        target.fill({RGB(0xAA, 0xAA, 0xAA)});
        CBrush brush(RGB(0xF0, 0xF0, 0xF0));
        // The selected brush supplies the pattern.
        target.dc.SelectObject(&brush);
        ASSERT_TRUE(target.dc.BitBlt(0, 0, 1, 1, &source.dc, 0, 0, rop.code)) << rop.name;
        // Bits 16 to 23 of a ROP code hold its truth table; SRCCOPY, 0x00CC0020, gives 0xCC, which
        // is the source byte.
        const BYTE table = static_cast<BYTE>(rop.code >> 16);
        EXPECT_EQ(target.pixels()[0], RGB(table, table, table)) << rop.name;
    }
}

// Each of the eight pattern/source/destination combinations as one pixel.
TEST(GdiBlits, MonochromeRopTruthTables) {
    for (const Rop& rop : kRops) {
        for (const bool pattern : {false, true}) {
            MemoryBitmap source(4, 1, true), target(4, 1, true);
            source.fill({kBlack, kBlack, kWhite, kWhite});
            target.fill({kBlack, kWhite, kBlack, kWhite});
            // On the monochrome target, these colours become a white (250) or a black (5) pattern.
            CBrush brush(pattern ? RGB(250, 250, 250) : RGB(5, 5, 5));
            target.dc.SelectObject(&brush);
            ASSERT_TRUE(target.dc.BitBlt(0, 0, 4, 1, &source.dc, 0, 0, rop.code)) << rop.name;
            const std::vector<COLORREF> pixels = target.pixels();
            for (int i = 0; i < 4; ++i) {
                // The truth-table bit index is 4*pattern + 2*source + destination, with white as
                // 1. Pixel i supplies source bit (i >= 2) and destination bit (i % 2). SRCAND,
                // table 0x88, sets bits 3 and 7, so only pixel 3 ends white.
                const int bit = (pattern ? 4 : 0) + (i >= 2 ? 2 : 0) + (i % 2);
                const COLORREF expected = ((rop.code >> (16 + bit)) & 1) ? kWhite : kBlack;
                EXPECT_EQ(pixels[i], expected) << rop.name << " pattern " << pattern << " pixel " << i;
            }
        }
    }
}

TEST(GdiBlits, PatBltUsesNoSource) {
    MemoryBitmap target(3, 1);
    target.fill({kRed, kGreen, kBlue});
    CBrush brush(kBlue);
    target.dc.SelectObject(&brush);
    // A width of 5 starting at x = 1 is clipped to the two pixels left.
    ASSERT_TRUE(target.dc.PatBlt(1, 0, 5, 1, PATCOPY));
    EXPECT_EQ(target.pixels(), (std::vector<COLORREF>{kRed, kBlue, kBlue}));
    ASSERT_TRUE(target.dc.PatBlt(0, 0, 3, 1, DSTINVERT));
    // The PatBlt left the row red, blue, blue. DSTINVERT flips every channel, turning red into (0,
    // 255, 255) and blue into (255, 255, 0).
    EXPECT_EQ(target.pixels(), (std::vector<COLORREF>{RGB(0, 255, 255), RGB(255, 255, 0), RGB(255, 255, 0)}));
    EXPECT_FALSE(target.dc.PatBlt(0, 0, 3, 1, SRCCOPY)) << "needs a source";
}

TEST(GdiBlits, ColourToMonochromeMakesTheSourceBackgroundWhite) {
    const COLORREF key = RGB(0, 128, 0);
    MemoryBitmap source(4, 1), mask(4, 1, true);
    source.fill({kRed, key, kBlue, key});
    // Pixels equal to the source DC's background colour become white, and all others black.
    source.dc.SetBkColor(key);
    mask.dc.SetBkColor(kRed);  // the destination's colours play no part
    mask.dc.SetTextColor(kBlue);
    ASSERT_TRUE(mask.dc.BitBlt(0, 0, 4, 1, &source.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(mask.pixels(), (std::vector<COLORREF>{kBlack, kWhite, kBlack, kWhite}));
    // The fourth byte does not take part in the comparison.
    const BYTE bits[4] = {0, 128, 0, 0x55};
    source.bitmap.SetBitmapBits(sizeof(bits), bits);
    ASSERT_TRUE(mask.dc.BitBlt(0, 0, 1, 1, &source.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(mask.pixels()[0], kWhite);
}

TEST(GdiBlits, MonochromeToColourUsesTheDestinationColours) {
    MemoryBitmap mask(2, 1, true), target(3, 1);
    mask.fill({kWhite, kBlack});
    target.fill({kGreen, kGreen, kGreen});
    // White mask pixels take the destination's background colour and black ones its text colour.
    // The third pixel lies outside the blit.
    target.dc.SetBkColor(kBlue);
    target.dc.SetTextColor(kRed);
    mask.dc.SetBkColor(kGreen);  // the source's colours play no part
    ASSERT_TRUE(target.dc.BitBlt(0, 0, 2, 1, &mask.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(target.pixels(), (std::vector<COLORREF>{kBlue, kRed, kGreen}));
    // Mono to mono copies bits as they are.
    MemoryBitmap other(2, 1, true);
    ASSERT_TRUE(other.dc.BitBlt(0, 0, 2, 1, &mask.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(other.pixels(), (std::vector<COLORREF>{kWhite, kBlack}));
}

// The images' transparent drawing with masks (source, target, key), step by
// step as the skinned controls do it on systems without TransparentBlt.
void drawWithMasks(CDC& target, CBitmap& image, int width, int height, int x, int y, COLORREF key) {
    CDC source, object, back, memory, save;
    source.CreateCompatibleDC(&target);
    CBitmap* oldSource = source.SelectObject(&image);
    for (CDC* dc : {&object, &back, &memory, &save}) dc->CreateCompatibleDC(&target);
    CBitmap objectBitmap, backBitmap, memoryBitmap, saveBitmap;
    objectBitmap.CreateBitmap(width, height, 1, 1, nullptr);
    backBitmap.CreateBitmap(width, height, 1, 1, nullptr);
    memoryBitmap.CreateCompatibleBitmap(&target, width, height);
    saveBitmap.CreateCompatibleBitmap(&target, width, height);
    CBitmap* oldObject = object.SelectObject(&objectBitmap);
    CBitmap* oldBack = back.SelectObject(&backBitmap);
    CBitmap* oldMemory = memory.SelectObject(&memoryBitmap);
    CBitmap* oldSave = save.SelectObject(&saveBitmap);

    // The image is copied first because it is ANDed in place below and restored from this copy at
    // the end.
    save.BitBlt(0, 0, width, height, &source, 0, 0, SRCCOPY);
    // With the key as the source's background, key pixels turn white and all others black in the
    // monochrome object mask. The old background colour goes back right after.
    const COLORREF background = source.SetBkColor(key);
    object.BitBlt(0, 0, width, height, &source, 0, 0, SRCCOPY);
    source.SetBkColor(background);
    // back is the inverse mask: white wherever the image is not the key.
    back.BitBlt(0, 0, width, height, &object, 0, 0, NOTSRCCOPY);
    memory.BitBlt(0, 0, width, height, &target, x, y, SRCCOPY);
    // With the memory DC's default white background and black text, mask white becomes all bits
    // set. The target area therefore survives under the key and turns black elsewhere.
    memory.BitBlt(0, 0, width, height, &object, 0, 0, SRCAND);
    // Likewise the image keeps its pixels where it is not the key and turns black on the key.
    source.BitBlt(0, 0, width, height, &back, 0, 0, SRCAND);
    // ORing the two puts image pixels over the target and keeps the target where the key was.
    memory.BitBlt(0, 0, width, height, &source, 0, 0, SRCPAINT);
    target.BitBlt(x, y, width, height, &memory, 0, 0, SRCCOPY);
    source.BitBlt(0, 0, width, height, &save, 0, 0, SRCCOPY);

    // The original bitmaps go back before return, because the local CBitmaps, declared after the
    // DCs, are destroyed first.
    object.SelectObject(oldObject);
    back.SelectObject(oldBack);
    memory.SelectObject(oldMemory);
    save.SelectObject(oldSave);
    source.SelectObject(oldSource);
}

// Reproducible, varied colours. RGB keeps only the low byte of each channel, so for i = 10 and
// seed 1 a red of 371 is stored as 115.
std::vector<COLORREF> varied(int count, int seed) {
    std::vector<COLORREF> colors;
    for (int i = 0; i < count; ++i) colors.push_back(RGB(i * 37 + seed, i * 91 + 3 * seed, 255 - i * 13));
    return colors;
}

TEST(GdiBlits, MaskMethodGivesTheTransparentBltPictureAndRestoresTheSource) {
    const COLORREF key = RGB(255, 0, 255);
    MemoryBitmap image(4, 3);
    std::vector<COLORREF> picture = varied(12, 1);
    // Four key pixels, including both corners at indices 0 and 11.
    for (const int i : {0, 5, 6, 11}) picture[i] = key;
    image.fill(picture);
    image.dc.SetBkColor(kBlue);  // the image's own DC colours must not matter
    image.dc.SetTextColor(kGreen);
    // The source's raw values as image() reports them, for comparing the image after the draw.
    const std::vector<uint32_t> before = [&] {
        std::vector<uint32_t> raw;
        const QImage bits = image.image();
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) raw.push_back(bits.pixel(x, y));
        }
        return raw;
    }();

    // Two identical 7x6 backgrounds: one gets the mask method and the other gets TransparentBlt,
    // both at (2, 1).
    MemoryBitmap masked(7, 6), transparent(7, 6);
    masked.fill(varied(42, 7));
    transparent.fill(varied(42, 7));
    drawWithMasks(masked.dc, image.bitmap, 4, 3, 2, 1, key);

    CDC source;
    source.CreateCompatibleDC(&transparent.dc);
    source.SelectObject(&image.bitmap);
    ASSERT_TRUE(transparent.dc.TransparentBlt(2, 1, 4, 3, &source, 0, 0, 4, 3, key));
    EXPECT_EQ(masked.pixels(), transparent.pixels());
    const std::vector<COLORREF> result = transparent.pixels();
    // Index y * 7 + x: (2, 1) holds image pixel 0, a key, and (3, 1) holds image pixel 1.
    EXPECT_EQ(result[1 * 7 + 2], varied(42, 7)[1 * 7 + 2]) << "key pixel keeps the target";
    EXPECT_EQ(result[1 * 7 + 3], picture[1]);

    const QImage after = image.image();
    for (int i = 0; i < 12; ++i) EXPECT_EQ(after.pixel(i % 4, i / 4), before[i]) << "source pixel " << i;
}

// The check tree's composite: XOR with the picture, AND with the mask of the
// window colour, XOR again leaves the background where the picture shows the
// window colour and the picture elsewhere.
TEST(GdiBlits, XorCompositeKeepsTheBackgroundUnderTheWindowColour) {
    const COLORREF window = RGB(250, 250, 250);
    MemoryBitmap tree(3, 2), mask(3, 2, true), background(3, 2);
    tree.fill({window, kRed, window, kBlue, window, kGreen});
    const std::vector<COLORREF> backdrop = varied(6, 40);
    background.fill(backdrop);
    tree.dc.SetBkColor(window);
    // The mask is white where the tree shows the window colour, because that is the tree DC's
    // background colour.
    ASSERT_TRUE(mask.dc.BitBlt(0, 0, 3, 2, &tree.dc, 0, 0, SRCCOPY));
    // A white background and black text make the mask's white all ones and its black all zeros in
    // the SRCAND below.
    background.dc.SetBkColor(kWhite);
    background.dc.SetTextColor(kBlack);
    background.dc.BitBlt(0, 0, 3, 2, &tree.dc, 0, 0, SRCINVERT);
    background.dc.BitBlt(0, 0, 3, 2, &mask.dc, 0, 0, SRCAND);
    // Under white mask bits the two XORs cancel and leave the backdrop. Under black bits the AND
    // cleared the pixel, so this XOR leaves the picture.
    background.dc.BitBlt(0, 0, 3, 2, &tree.dc, 0, 0, SRCINVERT);
    EXPECT_EQ(background.pixels(),
              (std::vector<COLORREF>{backdrop[0], kRed, backdrop[2], kBlue, backdrop[4], kGreen}));
}

TEST(GdiBlits, TransparentBltStretchesAndSkipsTheKey) {
    MemoryBitmap source(2, 1), target(4, 2);
    source.fill({kRed, kWhite});
    target.fill(std::vector<COLORREF>(8, kBlue));
    // Each source pixel covers a 2x2 block; the white pixel is the key, so its block keeps the
    // blue.
    ASSERT_TRUE(target.dc.TransparentBlt(0, 0, 4, 2, &source.dc, 0, 0, 2, 1, kWhite));
    EXPECT_EQ(target.pixels(), (std::vector<COLORREF>{kRed, kRed, kBlue, kBlue, kRed, kRed, kBlue, kBlue}));
}

TEST(GdiBlits, StretchBltReplicatesAColumn) {
    // A 1x28 column widened to 100 columns must repeat each row's colour across that whole row.
    MemoryBitmap column(1, 28), wide(100, 28);
    const std::vector<COLORREF> colors = varied(28, 11);
    column.fill(colors);
    ASSERT_TRUE(wide.dc.StretchBlt(0, 0, 100, 28, &column.dc, 0, 0, 1, 28, SRCCOPY));
    const std::vector<COLORREF> pixels = wide.pixels();
    for (int y = 0; y < 28; ++y) {
        for (int x = 0; x < 100; ++x) ASSERT_EQ(pixels[y * 100 + x], colors[y]) << x << ", " << y;
    }
    // Enlarging 2 to 5 takes the source pixel nearest each centre.
    MemoryBitmap pair(2, 1), five(5, 1);
    pair.fill({kRed, kBlue});
    // Target pixel centres 0.5 to 4.5, scaled by 2/5, fall at 0.2, 0.6, 1.0, 1.4 and 1.8 in the
    // source, selecting pixels 0, 0, 1, 1 and 1.
    ASSERT_TRUE(five.dc.StretchBlt(0, 0, 5, 1, &pair.dc, 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(five.pixels(), (std::vector<COLORREF>{kRed, kRed, kBlue, kBlue, kBlue}));
    EXPECT_FALSE(five.dc.StretchBlt(0, 0, 5, 1, &pair.dc, 0, 0, 0, 1, SRCCOPY)) << "empty source";
    EXPECT_FALSE(five.dc.StretchBlt(0, 0, -5, 1, &pair.dc, 0, 0, 2, 1, SRCCOPY)) << "mirroring";
}

TEST(GdiBlits, OversizedBlitsAreClippedToSourceAndDestination) {
    MemoryBitmap source(3, 3), target(4, 4);
    const std::vector<COLORREF> colors = varied(9, 5);
    source.fill(colors);
    const std::vector<COLORREF> blank(16, kWhite);
    struct Case {
        int x, y, width, height, sourceX, sourceY;
        std::vector<std::pair<int, int>> copied;  // target index, source index
    };
    // From (2, 2) only a 2x2 block fits, so target 10 takes source 0. Source origin (-2, -1) has
    // no pixels, so source (0, 0) lands at target (2, 1), index 6. Target x = -1 drops source
    // column 0, so source 7 lands at target 0. The INT_MIN and INT_MAX cases copy nothing.
    const Case cases[] = {
        {2, 2, 100, 100, 0, 0, {{10, 0}, {11, 1}, {14, 3}, {15, 4}}},
        {0, 0, 4, 4, -2, -1, {{6, 0}, {7, 1}, {10, 3}, {11, 4}, {14, 6}, {15, 7}}},
        {-1, 0, 3, 1, 0, 2, {{0, 7}, {1, 8}}},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0, {}},
        {0, 0, INT_MAX, INT_MAX, INT_MIN, INT_MIN, {}},
    };
    for (const Case& c : cases) {
        target.fill(blank);
        // Every case, even one that copies nothing, reports success.
        ASSERT_TRUE(target.dc.BitBlt(c.x, c.y, c.width, c.height, &source.dc, c.sourceX, c.sourceY, SRCCOPY));
        std::vector<COLORREF> expected = blank;
        for (const auto& [to, from] : c.copied) expected[to] = colors[from];
        EXPECT_EQ(target.pixels(), expected) << c.x << ", " << c.y << " from " << c.sourceX << ", " << c.sourceY;
    }
    // The destination's clip region and origin apply as to any drawing.
    target.fill(blank);
    // Logical (0, 0) is device column 1, and the clip rectangle covers logical x 0 to 1. Only
    // source column 0 reaches the bitmap, at device column 1.
    target.dc.SetViewportOrg(1, 0);
    target.dc.IntersectClipRect(0, 0, 1, 4);
    ASSERT_TRUE(target.dc.BitBlt(0, 0, 3, 3, &source.dc, 0, 0, SRCCOPY));
    std::vector<COLORREF> expected = blank;
    for (const int row : {0, 1, 2}) expected[row * 4 + 1] = colors[row * 3];
    EXPECT_EQ(target.pixels(), expected);
}

TEST(GdiBlits, OverlappingBlitWithinOneBitmapReadsTheOldPixels) {
    MemoryBitmap bitmap(4, 1);
    bitmap.fill({kRed, kGreen, kBlue, kWhite});
    // Source and destination overlap, yet the result is a copy of the pixels as they were before
    // the blit, as with memmove.
    ASSERT_TRUE(bitmap.dc.BitBlt(1, 0, 3, 1, &bitmap.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(bitmap.pixels(), (std::vector<COLORREF>{kRed, kRed, kGreen, kBlue}));
}

TEST(GdiBlits, NoBitmapOrADeletedOneTransfersNothing) {
    MemoryBitmap source(2, 2), target(2, 2);
    source.fill({kRed, kRed, kRed, kRed});
    target.fill({kBlue, kBlue, kBlue, kBlue});
    CDC fresh;
    fresh.CreateCompatibleDC(nullptr);
    // A fresh memory DC fails both as source and as target, and a null source DC fails too.
    EXPECT_FALSE(target.dc.BitBlt(0, 0, 2, 2, &fresh, 0, 0, SRCCOPY)) << "no bitmap selected";
    EXPECT_FALSE(fresh.BitBlt(0, 0, 2, 2, &source.dc, 0, 0, SRCCOPY));
    EXPECT_FALSE(fresh.PatBlt(0, 0, 1, 1, WHITENESS));
    EXPECT_FALSE(BitBlt(target.dc, 0, 0, 2, 2, nullptr, 0, 0, SRCCOPY));
    // A zero width is not an error, but a negative width is.
    EXPECT_TRUE(target.dc.BitBlt(0, 0, 0, 2, &source.dc, 0, 0, SRCCOPY)) << "an empty size draws nothing";
    EXPECT_FALSE(target.dc.BitBlt(0, 0, -2, 2, &source.dc, 0, 0, SRCCOPY));

    // The DC keeps the deleted bitmap alive but blits nothing from or into it.
    EXPECT_TRUE(source.bitmap.DeleteObject());
    EXPECT_FALSE(target.dc.BitBlt(0, 0, 2, 2, &source.dc, 0, 0, SRCCOPY));
    EXPECT_FALSE(source.dc.BitBlt(0, 0, 2, 2, &target.dc, 0, 0, SRCCOPY));
    EXPECT_FALSE(target.dc.TransparentBlt(0, 0, 2, 2, &source.dc, 0, 0, 2, 2, kWhite));
    // The target still holds the blue fill from before all the failed calls.
    EXPECT_EQ(target.pixels(), (std::vector<COLORREF>(4, kBlue)));
}

}  // namespace
