// Icons as GDI has them: made from and split into a colour bitmap and a
// mask, copied, destroyed, drawn with the mask ANDed and the colours XORed,
// and kept as icon bytes (the stored format of the icon cache).
#include "MemoryBitmap.h"
#include "platform/errors/LastError.h"
#include "platform_gui/gdi/Icons.h"
#include "platform_gui/resources/Resources.h"
#include "shared/IconBytes.h"

namespace {

using guitest::MemoryBitmap;

// Filled into every target pixel so that a pixel a draw leaves alone can be told apart from one
// written black, inverted or coloured.
constexpr COLORREF kBackground = RGB(0x12, 0x34, 0x56);

// A 4x4 icon: the left half masked (black under the mask, except one white
// pixel that inverts), the right half red and blue, each pixel's fourth
// byte 0x80.
HICON makeIcon(BOOL isIcon = TRUE, DWORD hotX = 0, DWORD hotY = 0) {
    // The colour pixels are read back as 64 bytes, four per pixel of the 4x4 bitmap, so the loop
    // below can write each pixel's fourth byte directly.
    MemoryBitmap colour(4, 4);
    const COLORREF r = guitest::kRed, b = guitest::kBlue, w = guitest::kWhite;
    colour.fill({0, 0, r, b,  //
                 0, w, r, b,  //
                 0, 0, r, b,  //
                 0, 0, r, b});
    std::vector<BYTE> bits(64);
    colour.bitmap.GetBitmapBits(static_cast<DWORD>(bits.size()), bits.data());
    // Starting at index 3 and stepping by 4 touches only the fourth byte of each of the 16 pixels:
    // indexes 3, 7, ..., 63.
    for (size_t i = 3; i < bits.size(); i += 4) bits[i] = 0x80;
    colour.bitmap.SetBitmapBits(static_cast<DWORD>(bits.size()), bits.data());
    CBitmap mask;
    // Monochrome bitmap rows are padded to 16 bits, so each 4-pixel row takes two bytes. 0xC0 sets
    // the top two bits, which marks the two leftmost pixels of every row as masked, and each zero
    // second byte is padding.
    const BYTE rows[] = {0xC0, 0, 0xC0, 0, 0xC0, 0, 0xC0, 0};
    mask.CreateBitmap(4, 4, 1, 1, rows);
    ICONINFO info;
    info.fIcon = isIcon;
    info.xHotspot = hotX;
    info.yHotspot = hotY;
    info.hbmColor = colour.bitmap;
    info.hbmMask = mask;
    return CreateIconIndirect(&info);
}

TEST(Icons, IconInfoGivesCopiesOfTheBitmapsAndKeepsFlagAndHotSpot) {
    // fIcon FALSE makes a cursor with its hot spot at (2,3). GetIconInfo must return both
    // unchanged.
    const HICON icon = makeIcon(FALSE, 2, 3);
    ASSERT_NE(icon, nullptr);
    ICONINFO info;
    ASSERT_TRUE(GetIconInfo(icon, &info));
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(info.xHotspot, 2u);
    EXPECT_EQ(info.yHotspot, 3u);
    const QImage colour = platform::gui::bitmapImage(info.hbmColor);
    // QImage pixels are ARGB, so the red pixel at (2,0) with 0x80 in its fourth byte reads
    // 0x80FF0000.
    EXPECT_EQ(colour.pixel(2, 0), 0x80FF0000u) << "the fourth byte stays with the pixels";
    EXPECT_EQ(colour.pixel(1, 1), 0x80FFFFFFu);
    BITMAP mask;
    ASSERT_TRUE(GetObjectW(info.hbmMask, sizeof mask, &mask));
    EXPECT_EQ(mask.bmBitsPixel, 1);
    BYTE rows[8] = {};
    // The eight bytes are four rows of two, so rows[0] and rows[6] are the first bytes of the
    // first and last rows, and each must still be 0xC0.
    EXPECT_EQ(GetBitmapBits(info.hbmMask, sizeof rows, rows), 8);
    EXPECT_EQ(rows[0], 0xC0);
    EXPECT_EQ(rows[6], 0xC0);

    // The copies are the caller's; the icon does not depend on them.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    const HICON copy = CopyIcon(icon);
    ASSERT_NE(copy, nullptr);
    // A second DestroyIcon on the same handle must fail, while the copy made before it stays
    // usable.
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_FALSE(DestroyIcon(icon));
    // GetIconInfo hands out a new pair of bitmaps on each call, so the copy's pair is deleted
    // again below.
    ASSERT_TRUE(GetIconInfo(copy, &info));
    EXPECT_EQ(info.xHotspot, 2u);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    EXPECT_TRUE(DestroyIcon(copy));
}

TEST(Icons, BadInputGivesNullOrFalse) {
    CBitmap colour, mask;
    colour.CreateBitmap(4, 4, 1, 32, nullptr);
    // The mask is 5 pixels wide against the colour's 4, so the second attempt fails on size and
    // sets ERROR_INVALID_PARAMETER.
    mask.CreateBitmap(5, 4, 1, 1, nullptr);
    ICONINFO info;
    info.hbmColor = colour;
    EXPECT_EQ(CreateIconIndirect(&info), nullptr) << "no mask";
    info.hbmMask = mask;
    EXPECT_EQ(CreateIconIndirect(&info), nullptr) << "sizes differ";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // Now the mask is a real bitmap but the colour handle names no object, so creation must still
    // return null.
    info.hbmMask = reinterpret_cast<HBITMAP>(colour.m_hObject);
    info.hbmColor = reinterpret_cast<HBITMAP>(uintptr_t{0x7FFF0001});
    EXPECT_EQ(CreateIconIndirect(&info), nullptr) << "not a bitmap";
    EXPECT_EQ(CreateIconIndirect(nullptr), nullptr);
    // A handle value that was never issued. Each icon call must refuse it with FALSE or null.
    const auto bogus = reinterpret_cast<HICON>(uintptr_t{0x7FFF0001});
    EXPECT_FALSE(DestroyIcon(bogus));
    EXPECT_FALSE(GetIconInfo(bogus, &info));
    EXPECT_EQ(CopyIcon(bogus), nullptr);
    MemoryBitmap target(4, 4);
    EXPECT_FALSE(DrawIcon(target.dc, 0, 0, bogus));
}

TEST(Icons, DrawingLeavesMaskedPixelsAndXorsTheRest) {
    const HICON icon = makeIcon();
    MemoryBitmap target(6, 5);
    // The 6x5 target leaves a one-pixel border around the 4x4 icon drawn at (1,1), so untouched
    // pixels can be checked as well.
    target.fill(std::vector<COLORREF>(30, kBackground));
    // A fourth byte under the icon that only untouched pixels keep.
    std::vector<BYTE> bits(6 * 5 * 4);
    target.bitmap.GetBitmapBits(static_cast<DWORD>(bits.size()), bits.data());
    // This is set after the fill, so only pixels the draw never writes should still carry 0x77 in
    // their fourth byte.
    for (size_t i = 3; i < bits.size(); i += 4) bits[i] = 0x77;
    target.bitmap.SetBitmapBits(static_cast<DWORD>(bits.size()), bits.data());

    ASSERT_TRUE(DrawIcon(target.dc, 1, 1, icon));
    const QImage pixels = target.image();
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            // ix and iy are the icon's own coordinates. A value outside 0..3 on either axis lies
            // in the border.
            const int ix = x - 1, iy = y - 1;
            uint32_t expected = 0x77123456u;  // untouched, fourth byte included
            if (ix >= 0 && ix < 4 && iy >= 0 && iy < 4) {
                // Columns 2 and 3 are unmasked and take the icon colour outright. The expected
                // values have a zero fourth byte: neither the target's 0x77 nor the icon's 0x80
                // survives.
                if (ix >= 2)
                    expected = ix == 2 ? 0xFF0000u : 0x0000FFu;
                else if (ix == 1 && iy == 1)
                    expected = 0x123456u ^ 0xFFFFFFu;  // white under the mask inverts
            }
            EXPECT_EQ(pixels.pixel(x, y), expected) << x << "," << y;
        }
    }
    DestroyIcon(icon);
}

TEST(Icons, DrawIconExStretchesAndDrawsMaskOrImageAlone) {
    const HICON icon = makeIcon();
    MemoryBitmap target(8, 8);
    target.fill(std::vector<COLORREF>(64, kBackground));
    // A width and height of 8 stretch the 4x4 icon by two each way, so target column c shows icon
    // column c / 2.
    ASSERT_TRUE(DrawIconEx(target.dc, 0, 0, icon, 8, 8, 0, nullptr, DI_NORMAL));
    std::vector<COLORREF> pixels = target.pixels();
    EXPECT_EQ(pixels[0], kBackground);
    // Worked: index 1*8+3 is target (3,1), which is icon (1,0), masked black, so the background
    // stays. Index 7*8+4 is (4,7), which is icon (2,3), red.
    EXPECT_EQ(pixels[1 * 8 + 3], kBackground) << "masked columns doubled";
    EXPECT_EQ(pixels[7 * 8 + 4], guitest::kRed) << "columns doubled";
    EXPECT_EQ(pixels[7 * 8 + 5], guitest::kRed);
    EXPECT_EQ(pixels[7 * 8 + 6], guitest::kBlue);

    target.fill(std::vector<COLORREF>(64, kBackground));
    // A zero width and height draw at the icon's own 4x4 size. DI_MASK applies the mask alone,
    // keeping masked pixels and blacking the rest.
    ASSERT_TRUE(DrawIconEx(target.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_MASK));
    pixels = target.pixels();
    EXPECT_EQ(pixels[0], kBackground);
    EXPECT_EQ(pixels[2], RGB(0, 0, 0)) << "unmasked pixels go black";
    EXPECT_EQ(pixels[4], kBackground) << "outside the icon";

    target.fill(std::vector<COLORREF>(64, kBackground));
    // DI_IMAGE copies only the colour bitmap. Index 0 gets the icon's black, and index 9 is (1,1),
    // the white pixel.
    ASSERT_TRUE(DrawIconEx(target.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_IMAGE));
    pixels = target.pixels();
    EXPECT_EQ(pixels[0], RGB(0, 0, 0)) << "the image copied, mask ignored";
    EXPECT_EQ(pixels[9], RGB(0xFF, 0xFF, 0xFF));
    DestroyIcon(icon);
}

TEST(Icons, IconBytesRoundTripThroughARegistryIcon) {
    const auto icon =
        static_cast<HICON>(LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(4110), IMAGE_ICON, 16, 16, 0));
    ASSERT_NE(icon, nullptr);
    std::vector<BYTE> bytes;
    SplitIconToBitmaps(icon, &bytes);
    // The byte count is checked exactly, so any change to the layout SplitIconToBitmaps writes
    // shows up here.
    EXPECT_EQ(bytes.size(), 1104u);
    HICON back = nullptr;
    CreateIconFromBitmaps(bytes, &back);
    ASSERT_NE(back, nullptr);
    ICONINFO original, restored;
    ASSERT_TRUE(GetIconInfo(icon, &original));
    ASSERT_TRUE(GetIconInfo(back, &restored));
    EXPECT_TRUE(original.fIcon);
    EXPECT_FALSE(restored.fIcon) << "icons from bytes are made as the stored program made them";
    EXPECT_EQ(platform::gui::bitmapImage(original.hbmColor), platform::gui::bitmapImage(restored.hbmColor));
    BYTE maskA[32] = {}, maskB[32] = {};
    // A 16-pixel monochrome row is two bytes, so 32 bytes cover all 16 mask rows.
    EXPECT_EQ(GetBitmapBits(original.hbmMask, sizeof maskA, maskA), 32);
    EXPECT_EQ(GetBitmapBits(restored.hbmMask, sizeof maskB, maskB), 32);
    EXPECT_EQ(std::vector<BYTE>(maskA, maskA + 32), std::vector<BYTE>(maskB, maskB + 32));
    EXPECT_EQ(maskA[0], 0xFF) << "the border is masked";
    // maskA[4] is the first byte of the third row. 0xC0 leaves only its two leftmost pixels
    // masked.
    EXPECT_EQ(maskA[4], 0xC0);
    // The bitmaps from GetIconInfo belong to the caller and are deleted before the second split.
    for (HBITMAP b : {original.hbmColor, original.hbmMask, restored.hbmColor, restored.hbmMask}) DeleteObject(b);
    std::vector<BYTE> again;
    SplitIconToBitmaps(back, &again);
    // Splitting the rebuilt icon must give the same bytes, so a split, rebuild and split again
    // cycle is stable.
    EXPECT_EQ(again, bytes);
    DestroyIcon(icon);
    DestroyIcon(back);
}

TEST(Icons, SharedResourceIconsDrawTheirOwnSmallImage) {
    // LoadIconW asks for no size and gives a shared icon. Drawing it at 16x16 must still pick the
    // resource's own small image.
    const HICON shared = LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(4110));
    MemoryBitmap target(16, 16);
    ASSERT_TRUE(DrawIconEx(target.dc, 0, 0, shared, 16, 16, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(target.pixels()[8 * 16 + 8], RGB(0xFF, 0x80, 0)) << "the 16x16 image, not the 32x32 shrunk";
}

}  // namespace
