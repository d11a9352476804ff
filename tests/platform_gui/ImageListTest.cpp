// Image lists: a strip cut into cells with a mask colour, images drawn
// transparently or over the list's background, overlay images, icons in
// and out, and the edits of the list.
#include "MemoryBitmap.h"
#include "platform/errors/LastError.h"
#include "platform_gui/gdi/ImageList.h"
#include "platform_gui/resources/Resources.h"

namespace {

using guitest::MemoryBitmap;

// Filled under every draw so that pixels the list leaves alone read back as this colour.
constexpr COLORREF kBackground = RGB(0x12, 0x34, 0x56);
// The squares of the check strip (resources/program/BITMAP/4058.png).
const COLORREF kSquares[] = {RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200), RGB(0, 0, 0)};

// In each 16x16 cell of the strip, the coloured square covers columns and rows 4 to 11. The rest
// of the cell is the white that becomes the mask.
bool inSquare(int x, int y) {
    return x >= 4 && x < 12 && y >= 4 && y < 12;
}

class ImageLists : public ::testing::Test {
protected:
    void SetUp() override {
        // Cells are 16x16 with 32-bit colour and a mask. The list starts with room for 10 images
        // and grows by 10.
        ASSERT_TRUE(list.Create(16, 16, ILC_COLOR32 | ILC_MASK, 10, 10));
        ASSERT_TRUE(strip.LoadBitmap(4058));
        // Adding with white as the mask colour cuts the strip into cells and masks every white
        // pixel. It returns the index of the first new image, 0.
        ASSERT_EQ(list.Add(&strip, RGB(255, 255, 255)), 0);
        target.fill(std::vector<COLORREF>(16 * 16, kBackground));
    }

    CImageList list;
    CBitmap strip;
    MemoryBitmap target{16, 16};
};

TEST_F(ImageLists, AStripWithAWhiteMaskGivesOneImagePerWholeCell) {
    EXPECT_EQ(list.GetImageCount(), 4) << "65 pixels hold four cells of 16; the last column is dropped";
    for (int i = 0; i < 4; ++i) {
        platform::IconImage image;
        // imageListImage reads one cell's colour and mask back as ARGB, so isMasked and the colour
        // can be checked pixel by pixel.
        ASSERT_TRUE(platform::gui::imageListImage(list, i, image));
        EXPECT_EQ(image.width, 16);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                EXPECT_EQ(platform::gui::isMasked(image, x, y), !inSquare(x, y)) << i << ": " << x << "," << y;
                if (!inSquare(x, y)) {
                    // Masked pixels keep no colour: the white that chose them is stored as zero
                    // RGB.
                    EXPECT_EQ(image.argb[y * 16 + x] & 0xFFFFFF, 0u) << "white made black";
                }
            }
        }
    }
}

TEST_F(ImageLists, TransparentDrawingLeavesTheMaskedPixels) {
    // Image 2 is the third square. ILD_TRANSPARENT writes only unmasked pixels.
    ASSERT_TRUE(list.Draw(&target.dc, 2, POINT{0, 0}, ILD_TRANSPARENT));
    const std::vector<COLORREF> pixels = target.pixels();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(pixels[y * 16 + x], inSquare(x, y) ? kSquares[2] : kBackground) << x << "," << y;
}

TEST_F(ImageLists, NormalDrawingUsesTheBackgroundColourUnlessItIsNone) {
    // A new list has no background colour, so ILD_NORMAL falls back to transparent drawing.
    EXPECT_EQ(list.GetBkColor(), CLR_NONE);
    ASSERT_TRUE(list.Draw(&target.dc, 3, POINT{0, 0}, ILD_NORMAL));
    EXPECT_EQ(target.pixels()[0], kBackground) << "CLR_NONE draws transparently";
    EXPECT_EQ(target.pixels()[5 * 16 + 5], kSquares[3]);

    // SetBkColor returns the colour it replaces, here the new list's CLR_NONE.
    EXPECT_EQ(list.SetBkColor(RGB(255, 255, 0)), CLR_NONE);
    ASSERT_TRUE(list.Draw(&target.dc, 0, POINT{0, 0}, ILD_NORMAL));
    EXPECT_EQ(target.pixels()[0], RGB(255, 255, 0));
    // The yellow left by image 0 stays in place, because ILD_TRANSPARENT ignores the list's
    // background.
    ASSERT_TRUE(list.Draw(&target.dc, 1, POINT{0, 0}, ILD_TRANSPARENT));
    EXPECT_EQ(target.pixels()[0], RGB(255, 255, 0)) << "transparent whatever the background";
    EXPECT_EQ(target.pixels()[5 * 16 + 5], kSquares[1]);

    // DrawEx: part of the image with a background of its own.
    target.fill(std::vector<COLORREF>(16 * 16, kBackground));
    // DrawEx at (2,2) with size 9x5 draws only image columns 0..8 and rows 0..4, filling masked
    // pixels with the white passed as background. Worked: (2,2) is image (0,0), masked, so it
    // turns white. (10,6) is image (8,4), inside the red square. (10,7) and (11,6) fall just
    // outside the 9x5 area.
    ASSERT_TRUE(list.DrawEx(&target.dc, 0, POINT{2, 2}, SIZE{9, 5}, RGB(255, 255, 255), CLR_NONE, ILD_NORMAL));
    const std::vector<COLORREF> pixels = target.pixels();
    EXPECT_EQ(pixels[2 * 16 + 2], RGB(255, 255, 255));
    EXPECT_EQ(pixels[6 * 16 + 10], kSquares[0]);
    EXPECT_EQ(pixels[7 * 16 + 10], kBackground) << "only 5 rows";
    EXPECT_EQ(pixels[6 * 16 + 11], kBackground) << "only 9 columns";
}

TEST_F(ImageLists, OverlayImagesAreDrawnOverTheImage) {
    const HICON icon =
        static_cast<HICON>(LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(4110), IMAGE_ICON, 16, 16, 0));
    // An added icon goes after the four strip images, so it gets index 4.
    const int overlay = list.Add(icon);
    DestroyIcon(icon);
    ASSERT_EQ(overlay, 4);
    // Overlay number 16 is refused. So is image 9, which does not exist.
    EXPECT_FALSE(list.SetOverlayImage(overlay, 16));
    EXPECT_FALSE(list.SetOverlayImage(9, 1));
    ASSERT_TRUE(list.SetOverlayImage(overlay, 1));
    // INDEXTOOVERLAYMASK(1) names overlay 1, which now points at image 4.
    ASSERT_TRUE(list.Draw(&target.dc, 1, POINT{0, 0}, ILD_TRANSPARENT | INDEXTOOVERLAYMASK(1)));
    const std::vector<COLORREF> pixels = target.pixels();
    EXPECT_EQ(pixels[0], kBackground) << "masked in both";
    EXPECT_EQ(pixels[2 * 16 + 2], RGB(255, 128, 0)) << "the overlay where the image is masked";
    EXPECT_EQ(pixels[5 * 16 + 5], RGB(255, 128, 0)) << "the overlay over the image";
    ASSERT_TRUE(list.Draw(&target.dc, 1, POINT{0, 0}, ILD_TRANSPARENT));
    EXPECT_EQ(target.pixels()[5 * 16 + 5], kSquares[1]) << "without the overlay flag";

    // Removing the overlay's image forgets the overlay.
    ASSERT_TRUE(list.Remove(overlay));
    target.fill(std::vector<COLORREF>(16 * 16, kBackground));
    ASSERT_TRUE(list.Draw(&target.dc, 1, POINT{0, 0}, ILD_TRANSPARENT | INDEXTOOVERLAYMASK(1)));
    EXPECT_EQ(target.pixels()[2 * 16 + 2], kBackground);
}

TEST_F(ImageLists, IconsGoInAndComeOutAndEditsRenumber) {
    const HICON shared = LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(4110));
    // Replace returns the index it wrote. The shared icon overwrites strip image 0.
    ASSERT_EQ(list.Replace(0, shared), 0);
    // ExtractIcon makes a new icon at the list's 16x16, and the caller must destroy it.
    const HICON extracted = list.ExtractIcon(0);
    platform::IconImage image;
    ASSERT_TRUE(platform::iconImage(extracted, image));
    EXPECT_EQ(image.width, 16) << "at the list's size";
    EXPECT_EQ(image.argb[8 * 16 + 8], 0xFFFF8000u) << "from the resource's own 16x16 image";
    EXPECT_TRUE(DestroyIcon(extracted));

    // Removing image 1 shifts images 2 and 3 down to 1 and 2, which leaves three.
    ASSERT_TRUE(list.Remove(1));
    EXPECT_EQ(list.GetImageCount(), 3);
    ASSERT_TRUE(platform::gui::imageListImage(list, 1, image));
    EXPECT_EQ(image.argb[5 * 16 + 5] & 0xFFFFFF, 0x0000C8u) << "the blue square moved down";
    // Valid indexes are now 0..2, so 3 and 7 are refused alike by Remove, Replace, ExtractIcon and
    // Draw.
    EXPECT_FALSE(list.Remove(3));
    EXPECT_EQ(list.Replace(7, shared), -1);
    EXPECT_EQ(list.ExtractIcon(3), nullptr);
    EXPECT_FALSE(list.Draw(&target.dc, 3, POINT{0, 0}, ILD_NORMAL));
    // Index -1 removes every image.
    ASSERT_TRUE(list.Remove(-1));
    EXPECT_EQ(list.GetImageCount(), 0);

    // The raw handle is kept so the list functions can be called on it after the list is gone.
    const HIMAGELIST handle = list.GetSafeHandle();
    EXPECT_TRUE(list.DeleteImageList());
    EXPECT_EQ(list.GetSafeHandle(), nullptr);
    // A destroyed handle counts zero images, takes no icon and cannot be destroyed a second time.
    EXPECT_EQ(ImageList_GetImageCount(handle), 0);
    EXPECT_EQ(ImageList_AddIcon(handle, shared), -1) << "a destroyed list takes nothing";
    EXPECT_FALSE(ImageList_Destroy(handle));
}

TEST(ImageListKinds, TwentyFourBitListsDropTheFourthByteAndUnmaskedListsAreOpaque) {
    // A 2x1 bitmap cut into 1x1 cells. Image 0 is white, the mask colour, and image 1 is
    // RGB(1,2,3). Both carry 0x99 in their fourth byte.
    MemoryBitmap colour(2, 1);
    colour.fill({RGB(255, 255, 255), RGB(1, 2, 3)});
    BYTE bits[8];
    colour.bitmap.GetBitmapBits(sizeof bits, bits);
    bits[3] = bits[7] = 0x99;
    colour.bitmap.SetBitmapBits(sizeof bits, bits);
    struct Case {
        UINT flags;
        uint32_t fourth;
        bool masked;
    };
    // Each case gives the flags, the fourth byte expected on image 1, and whether the white image
    // 0 comes back masked. 24-bit lists drop the fourth byte, and without ILC_MASK nothing is
    // masked, not even the mask colour.
    for (const Case& c : {Case{ILC_COLOR24 | ILC_MASK, 0, true}, Case{ILC_COLOR32 | ILC_MASK, 0x99000000u, true},
                          Case{ILC_COLOR32, 0x99000000u, false}}) {
        CImageList list;
        ASSERT_TRUE(list.Create(1, 1, c.flags, 1, 1));
        ASSERT_EQ(list.Add(&colour.bitmap, RGB(255, 255, 255)), 0);
        platform::IconImage image;
        ASSERT_TRUE(platform::gui::imageListImage(list, 1, image));
        // RGB(1,2,3) reads as 0x010203 in ARGB order, ORed with the fourth byte the case expects.
        EXPECT_EQ(image.argb[0], c.fourth | 0x010203u) << c.flags;
        ASSERT_TRUE(platform::gui::imageListImage(list, 0, image));
        EXPECT_EQ(platform::gui::isMasked(image, 0, 0), c.masked) << c.flags;
    }
    CImageList none;
    // A zero cell width is refused.
    EXPECT_FALSE(none.Create(0, 16, ILC_COLOR32, 1, 1));
    CBitmap narrow;
    narrow.CreateBitmap(15, 16, 1, 32, nullptr);
    // Create succeeds on the same object after the failed call.
    ASSERT_TRUE(none.Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1));
    EXPECT_EQ(none.Add(&narrow, RGB(0, 0, 0)), -1) << "narrower than one cell";
}

}  // namespace
