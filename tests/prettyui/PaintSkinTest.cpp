// The composed skin, pixel by pixel: each style bit's part where the design
// puts it, in the 400 x 300 picture of an initialised dialog.
#include <gtest/gtest.h>

#include "DibPixels.h"
#include "SkinDialogProbe.h"

namespace {

using PrettyUI::CDIB;
using prettytest::SkinDialogProbe;
using PaintSkin = prettytest::SkinDialogTest;

// The size of the composed picture at the default skin size, which the coordinates below assume.
constexpr int W = 400;
constexpr int H = 300;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kGrey = 0x9E9E9E;

// Masking off the top byte leaves only 0xRRGGBB, so comparisons ignore any alpha.
uint32_t pixel(const CDIB& picture, int x, int y) {
    return prettytest::pictureAt(picture, x, y) & 0xFFFFFF;
}

uint32_t imagePixel(int id, int x, int y) {
    CDIB image;
    EXPECT_TRUE(image.LoadFromResource(id, CDIB::SIT_PNG));
    return pixel(image, x, y);
}

struct Expected {
    CPoint at;
    uint32_t colour;
};

void expectPixels(const CDIB& picture, std::initializer_list<Expected> expected) {
    for (const Expected& e : expected) {
        EXPECT_EQ(pixel(picture, e.at.x, e.at.y), e.colour) << std::hex << "at " << std::dec << e.at.x << ", " << e.at.y;
    }
}

// The title is set before Create so that the first composition already draws it.
class PaintedDialog : public SkinDialogProbe {
public:
    explicit PaintedDialog(int style, CSize size = prettytest::kSkinSize, const CString& caption = u"Backup")
        : SkinDialogProbe(style, size) {
        title = caption;
        EXPECT_TRUE(Create(prettytest::kSkinTemplate));
    }
};

TEST_F(PaintSkin, WithoutStyleThePictureIsWhite) {
    PaintedDialog dialog(0);
    expectPixels(dialog.picture(), {{{0, 0}, kWhite}, {{W - 1, 0}, kWhite}, {{200, 150}, kWhite}, {{W - 1, H - 1}, kWhite}});
}

TEST_F(PaintSkin, BandsSpanTheWidthAtTheTopAndBottom) {
    // At the pictures' own widths the scaling keeps every pixel.
    PaintedDialog top(0x01, CSize(517, H));
    PaintedDialog bottom(0x02, CSize(465, H));
    for (const CPoint at : {CPoint(0, 0), CPoint(258, 1), CPoint(516, 40), CPoint(100, 68)}) {
        EXPECT_EQ(pixel(top.picture(), at.x, at.y), imagePixel(dialogs::IID_TopBackground, at.x, at.y));
    }
    EXPECT_EQ(pixel(top.picture(), 100, 69), kWhite);
    for (const CPoint at : {CPoint(0, 0), CPoint(232, 20), CPoint(464, 40)}) {
        EXPECT_EQ(pixel(bottom.picture(), at.x, H - 41 + at.y), imagePixel(dialogs::IID_BottomBackground, at.x, at.y));
    }
    EXPECT_EQ(pixel(bottom.picture(), 100, H - 42), kWhite);
    // Stretched, the band still covers the whole width.
    PaintedDialog narrow(0x01);
    EXPECT_NE(pixel(narrow.picture(), W - 1, 0), kWhite);
}

TEST_F(PaintSkin, BodyOutlineHasARaisedTabWithTheCloseBox) {
    // 0x05 adds the body outline to the top band. The strip's row is y - 56: y 70 gives 14, y 60
    // gives 4 and y 83 gives 27. Row 84 and below are white, and beside the tab the band shows
    // through. The close box's 13 x 13 pixels start at (W - 18, 57).
    PaintedDialog dialog(0x05);  // top band: the body starts at 65
    PaintedDialog band(0x01);
    const CDIB& picture = dialog.picture();
    const auto strip = [](int row) { return imagePixel(dialogs::IID_BodyTopBackground, 0, row); };
    const auto close = [](int x, int y) { return imagePixel(dialogs::IID_BodyCloseButton, x, y); };
    expectPixels(picture, {
                              // The grey outline: body top, the tab's slope and top, right, bottom, left.
                              {{10, 65}, kGrey},
                              {{W - 29, 65}, kGrey},
                              {{W - 24, 60}, kGrey},
                              {{W - 18, 54}, kGrey},
                              {{W - 1, 54}, kGrey},
                              {{W - 1, 200}, kGrey},
                              {{200, H - 1}, kGrey},
                              {{0, 200}, kGrey},
                              {{0, 65}, kGrey},
                              // The white highlight inside it.
                              {{10, 66}, kWhite},
                              {{1, 200}, kWhite},
                              {{W - 24, 61}, kWhite},
                              {{W - 10, 55}, kWhite},
                              // The strip fills the body's top and the tab, but not what lies outside.
                              {{100, 70}, strip(14)},
                              {{W - 4, 60}, strip(4)},
                              {{2, 83}, strip(27)},
                              {{100, 84}, kWhite},
                              {{100, 200}, kWhite},
                              {{W - 40, 60}, pixel(band.picture(), W - 40, 60)},
                              // The close box at (W - 18, Ht - 8).
                              {{W - 18, 57}, close(0, 0)},
                              {{W - 12, 63}, close(6, 6)},
                              {{W - 6, 69}, close(12, 12)},
                          });
}

TEST_F(PaintSkin, TitleTabIsAsWideAsTheTitle) {
    PaintedDialog band(0x01);
    for (const CString& title : {CString(u"Backup"), CString(u"Settings of the backup job")}) {
        SCOPED_TRACE(title.toUtf8());
        // 0x09 adds the title tab to the top band. Its edges move with the title width tw, which
        // is measured in the same medium font the dialog uses.
        PaintedDialog dialog(0x09, prettytest::kSkinSize, title);
        const CDIB& picture = dialog.picture();
        CDC measure;
        ASSERT_TRUE(measure.CreateCompatibleDC(nullptr));
        measure.SelectObject(CLangDictionary::Instance().GetMediumFont());
        const int tw = measure.GetTextExtent(title).cx;
        const auto strip = [](int row) { return imagePixel(dialogs::IID_BodyPagerBackground, 0, row); };
        // The strip's row is y - 49, which is Ht + 2 - 18 with Ht 65: y 55 gives 6 and y 53 gives
        // 4.
        expectPixels(picture, {
                                  // The grey edge: left side, rounded corner, top, slope.
                                  {{0, 60}, kGrey},
                                  {{0, 48}, kGrey},
                                  {{1, 47}, kGrey},
                                  {{tw + 26, 47}, kGrey},
                                  {{tw + 36, 57}, kGrey},
                                  {{0, 47}, pixel(band.picture(), 0, 47)},
                                  // The white highlight one pixel inside.
                                  {{1, 55}, kWhite},
                                  {{10, 48}, kWhite},
                                  {{tw + 25, 48}, kWhite},
                                  // The strip, from row Ht + 2 - 18 down to the body's top.
                                  {{10, 55}, strip(6)},
                                  {{tw + 30, 55}, strip(6)},
                                  {{tw + 38, 55}, pixel(band.picture(), tw + 38, 55)},
                                  {{15 + tw / 2, 53}, strip(4)},
                              });
        // Black text from (16, Ht - 10), ending within the measured width.
        int dark = 0;
        // A pixel counts as ink when every channel is below 0x40. Ink may appear only from x 16 to
        // 16 + tw - 1, and there must be more ink pixels than tw, which shows the text was drawn.
        for (int y = 55; y < 70; ++y) {
            for (int x = 10; x < tw + 30; ++x) {
                const bool ink = (pixel(picture, x, y) & 0xC0C0C0) == 0;
                EXPECT_FALSE(ink && (x < 16 || x >= 16 + tw)) << x << ", " << y;
                dark += ink ? 1 : 0;
            }
        }
        EXPECT_GT(dark, tw);
    }
}

TEST_F(PaintSkin, LogoLetsTheBandThroughItsWhite) {
    PaintedDialog band(0x01);
    // 0x11 adds the logo at (W - 132, 10) to the top band. White logo pixels show the band
    // beneath, and all other logo pixels are copied as they are.
    PaintedDialog dialog(0x11);
    CDIB logo;
    ASSERT_TRUE(logo.LoadFromResource(dialogs::IID_Logo, CDIB::SIT_PNG));
    int keyed = 0;
    for (int y = 0; y < logo.GetHeight(); ++y) {
        for (int x = 0; x < logo.GetWidth(); ++x) {
            const uint32_t own = pixel(logo, x, y);
            const uint32_t under = pixel(band.picture(), W - 132 + x, 10 + y);
            keyed += own == kWhite ? 1 : 0;
            // ASSERT stops at the first mismatch instead of reporting every pixel of the logo.
            ASSERT_EQ(pixel(dialog.picture(), W - 132 + x, 10 + y), own == kWhite ? under : own) << x << ", " << y;
        }
    }
    // This proves the logo has white pixels, so the keying was actually exercised.
    EXPECT_GT(keyed, 0);
}

TEST_F(PaintSkin, InnerPanelIsFramedWithFiveShadeRows) {
    // 0x20 frames the panel in grey at x 7 and W - 8 and at y 18 and H - 11. The pixels just
    // outside the frame, and the middle of the panel, stay white.
    PaintedDialog dialog(0x20);  // no bands: area 1 is (7, 18, W - 7, H - 10)
    const CDIB& picture = dialog.picture();
    expectPixels(picture, {{{7, 100}, kGrey},
                           {{W - 8, 100}, kGrey},
                           {{100, 18}, kGrey},
                           {{7, H - 11}, kGrey},
                           {{6, 100}, kWhite},
                           {{W - 7, 100}, kWhite},
                           {{100, 17}, kWhite},
                           {{100, 24}, kWhite},
                           {{100, 150}, kWhite},
                           {{100, H - 16}, kWhite}});
    // Five grey rows of equal channels, scaled by 0x010101. At the top they fill y 19 to 23, and
    // at the bottom they fill H - 11 up to H - 15, with H - 16 white again. Each row runs from x 8
    // to W - 9, leaving the right edge at W - 8 grey.
    const uint32_t shades[] = {183, 200, 218, 232, 245};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const uint32_t shade = shades[i] * 0x010101;
        // From left + 1 to right - 2: lines stop short of their end.
        expectPixels(picture, {{{8, 19 + i}, shade},
                               {{W - 9, 19 + i}, shade},
                               {{W - 8, 19 + i}, kGrey},
                               {{100, H - 11 - i}, shade},
                               {{8, H - 11 - i}, shade}});
    }
}

}  // namespace
