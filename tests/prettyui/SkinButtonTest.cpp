// The skinned push button: its drawn face by state, its text alignment, its
// state rules and its image mode.
#include "prettyui/SkinButton.h"

#include <gtest/gtest.h>

#include "ButtonWindows.h"
#include "DibPixels.h"
#include "support/RealInput.h"

namespace {

using PrettyUI::CDIB;
using PrettyUI::Controls::CSkinButton;
using prettytest::ButtonParent;
using prettytest::shownPixel;

// Test-only subclass that writes the protected state field directly, so the image-mode tests can
// show any state without driving the mouse; those tests expect states 0 and 3 to show the normal
// image and states 1 and 2 the second image.
class ProbedSkinButton : public CSkinButton {
public:
    void setState(int state) {
        // The store alone changes nothing on screen; RedrawWindow paints the face again before the
        // test reads its pixels.
        m_nState = state;
        RedrawWindow();
    }
};

// Loads the PNG resource afresh on each call, so a failed load is reported at the calling test.
// The picture's value is packed with red in bits 16 to 23, while a COLORREF keeps red in the low
// byte, so the channels are unpacked and repacked: 0x123456 becomes RGB(0x12, 0x34, 0x56), which
// is 0x563412.
COLORREF imagePixel(UINT id, int x, int y) {
    CDIB image;
    EXPECT_TRUE(image.LoadFromResource(id, CDIB::SIT_PNG));
    const uint32_t pixel = prettytest::pictureAt(image, x, y);
    return RGB(pixel >> 16 & 0xFF, pixel >> 8 & 0xFF, pixel & 0xFF);
}

// The face's own pixels are grey; the text of states 0 to 2 is not.
bool blueInk(COLORREF colour) {
    // Only red and blue are compared, so any pixel whose red and blue channels are equal counts as
    // no ink.
    return GetRValue(colour) != GetBValue(colour);
}

// Each channel may differ by at most 2 on its own. For example, 0xBC9473 is near 0xBE9271, but
// 0xBE9275 is not, because its high byte is 3 away.
bool near(COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= 2 && std::abs(GetGValue(a) - GetGValue(b)) <= 2 &&
           std::abs(GetBValue(a) - GetBValue(b)) <= 2;
}

// A place inside band 1's first row, above band 2.
constexpr int kBandX = 40, kBandY = 1;

// Every button is made a child of the fixture's parent window, with control id 1. The fonts member
// is declared first, so it is built before the parent and destroyed after it and its children.
class SkinButton : public ::testing::Test {
protected:
    // 80 x 24 unless told: a face of 22 rows, whose bands 1 and 3 meet
    // without overlapping (band 1 rows 1-10, band 3 from row 11).
    void create(CSkinButton& button, DWORD style, const CString& text, const CRect& rect = CRect(10, 10, 90, 34)) {
        // UpdateWindow paints at once, so a pixel read straight after create sees the finished
        // face rather than an unpainted window.
        ASSERT_TRUE(button.Create(text, WS_CHILD | WS_VISIBLE | style, rect, &parent, 1));
        button.UpdateWindow();
    }
    // Sends WM_MOUSEMOVE straight to the button at client point (20, 10), which lies inside every
    // button these tests make, with `keys` as the held-button flags. This goes around the input
    // layer's capture and leave tracking.
    static void move(CWnd& button, WPARAM keys) {
        button.SendMessage(WM_MOUSEMOVE, keys, MAKELPARAM(20, 10));
        button.UpdateWindow();
    }

    prettytest::DictionaryFonts fonts;
    ButtonParent parent{CRect(100, 100, 400, 200)};
};

// Each case builds a fresh button with the text "HHH". It reads the band at its first row and at
// row 10, the outline in the cut corner and at the left edge, and then searches the text area for
// the text colour.
TEST_F(SkinButton, DrawnFaceTakesItsColoursFromTheTable) {
    struct Case {
        const char* name;
        DWORD style;
        COLORREF bandFirstRow;
        COLORREF bandLastRow;  // floor(first + 9 x (second - first) / 10)
        COLORREF outline;
        COLORREF text;
    };
    const Case cases[] = {
        {"normal", 0, 0x727272, 0x2C2C2C, 0x000000, 0xBE9271},
        {"disabled", WS_DISABLED, 0x9B9B9B, 0x6C6C6C, 0x4A4A4A, 0xA5A5A5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSkinButton button;
        create(button, c.style, u"HHH");
        EXPECT_EQ(shownPixel(button, kBandX, kBandY), c.bandFirstRow);
        // Row 10 is the last row of band 1 in the 22-row face, and column 2 lies just inside the
        // left outline.
        EXPECT_EQ(shownPixel(button, 2, 10), c.bandLastRow) << "band 1 beside band 2";
        EXPECT_EQ(shownPixel(button, 77, 1), c.outline) << "the middle of the top right corner's cut";
        EXPECT_EQ(shownPixel(button, 1, 10), c.outline) << "the left edge";
        // The stems of the smoothed letters come within a step of the colour.
        bool textShown = false;
        // The search stops at the first pixel near the text colour. Rows 4 to 18 and columns 25 to
        // 54 cover the centred word on an 80-pixel face.
        for (int y = 4; y < 19 && !textShown; ++y) {
            for (int x = 25; x < 55 && !textShown; ++x) textShown = near(shownPixel(button, x, y), c.text);
        }
        EXPECT_TRUE(textShown);
    }
}

// The bands cover the face from its top to its bottom edge at every height:
// no row of the parent's picture (red 0x80) shows between them, which at
// 22 pixels would be a light line through the text.
TEST_F(SkinButton, TheBandsLeaveNoRowOfTheBackgroundAtAnyHeight) {
    // Heights 21 to 26 surround the 22-row face. Each height checks rows 1 to height - 4: at 22
    // that is rows 1 to 18, and at 26 it is rows 1 to 22.
    for (int height = 21; height <= 26; ++height) {
        SCOPED_TRACE(height);
        CSkinButton button;
        // An empty text keeps letters out of column kBandX, so only band and background can show
        // there.
        create(button, 0, CString(), CRect(10, 10, 90, 10 + height));
        for (int y = 1; y <= height - 4; ++y) EXPECT_NE(0x80, GetRValue(shownPixel(button, kBandX, y))) << "row " << y;
    }
}

// A button made wider for a longer text (at first running past its parent's
// edge) and then moved into its row shows the parent's picture in its cut
// corners, as the narrow button does, and the face's edge beside them.
TEST_F(SkinButton, AWiderButtonMovedIntoPlaceKeepsItsCornersAsTheNarrowOne) {
    // Checks four pixels on the top row: the two outer corner pixels and their inner neighbours.
    // Each must match the parent's picture at the same parent point. It then checks that row 10 is
    // black just inside both side edges.
    const auto corners = [](const CWnd& button, CPoint at) {
        CRect client;
        button.GetClientRect(&client);
        const int right = client.right - 1;
        for (const CPoint corner : {CPoint(0, 0), CPoint(right, 0), CPoint(1, 0), CPoint(right - 1, 0)}) {
            SCOPED_TRACE(corner.x);
            const COLORREF shown = shownPixel(button, corner.x, corner.y);
            // `at` is the button's top-left in parent client coordinates, so at + corner is the
            // parent point behind that pixel; the mask drops the top byte before comparing.
            EXPECT_EQ(shown, prettytest::placeColour(at.x + corner.x, at.y + corner.y) & 0xFFFFFF);
        }
        EXPECT_EQ(shownPixel(button, 1, 10), 0x000000u) << "the left edge";
        EXPECT_EQ(shownPixel(button, right - 1, 10), 0x000000u) << "the right edge";
    };
    CSkinButton narrow;
    create(narrow, 0, u"Back up now", CRect(10, 10, 90, 34));
    corners(narrow, CPoint(10, 10));

    CSkinButton wide;
    // The button starts at x = 150 and is widened to 200 on the next line, so it reaches x = 350,
    // past the 300-pixel width of the parent's rectangle.
    create(wide, 0, u"Jetzt sichern", CRect(150, 40, 230, 64));
    wide.SetWindowPos(nullptr, 0, 0, 200, 24, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Forces an erase and a full paint while the button still overhangs, so the face is drawn once
    // at the old place and size before the move.
    wide.RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    // SWP_NOSIZE keeps the 200 x 24 size; only the position changes, to (50, 40), which the corner
    // check then uses.
    wide.SetWindowPos(nullptr, 50, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    wide.UpdateWindow();
    corners(wide, CPoint(50, 40));
}

// With no button or the right button held, a move gives the hover band 0x7D7D7D. With the left
// button held, the band stays at the normal 0x727272. In every case, WM_MOUSELEAVE brings back the
// normal band.
TEST_F(SkinButton, HoversOnAMoveWithoutTheLeftButtonUntilTheMouseLeaves) {
    struct Case {
        const char* name;
        WPARAM keys;
        COLORREF band;
    };
    for (const Case& c : {Case{"no button", 0, 0x7D7D7D}, Case{"left button held", MK_LBUTTON, 0x727272},
                          Case{"right button held", MK_RBUTTON, 0x7D7D7D}}) {
        SCOPED_TRACE(c.name);
        CSkinButton button;
        create(button, 0, u"OK");
        move(button, c.keys);
        EXPECT_EQ(shownPixel(button, kBandX, kBandY), c.band);
        button.SendMessage(WM_MOUSELEAVE);
        EXPECT_EQ(shownPixel(button, kBandX, kBandY), 0x727272u);
    }
}

TEST_F(SkinButton, DisabledWhileHoveredThenEnabledLooksNormalUntilTheMouseMoves) {
    CSkinButton button;
    create(button, 0, u"OK");
    move(button, 0);
    ASSERT_EQ(shownPixel(button, kBandX, kBandY), 0x7D7D7Du);
    // Disabling while hovered must switch straight to the disabled band 0x9B9B9B.
    button.EnableWindow(FALSE);
    button.UpdateWindow();
    EXPECT_EQ(shownPixel(button, kBandX, kBandY), 0x9B9B9Bu);
    move(button, 0);
    EXPECT_EQ(shownPixel(button, kBandX, kBandY), 0x9B9B9Bu) << "no hover while disabled";
    // After re-enabling, the face is normal even though the pointer's last move was over it. The
    // leave that follows changes nothing, and only a fresh move brings back the hover.
    button.EnableWindow(TRUE);
    button.UpdateWindow();
    EXPECT_EQ(shownPixel(button, kBandX, kBandY), 0x727272u);
    button.SendMessage(WM_MOUSELEAVE);
    button.UpdateWindow();
    EXPECT_EQ(shownPixel(button, kBandX, kBandY), 0x727272u);
    move(button, 0);
    EXPECT_EQ(shownPixel(button, kBandX, kBandY), 0x7D7D7Du);
}

// Through the window layer's own press, capture and leave handling: the
// pressed look shows while the left button holds the button down with the
// pointer on it, and a click ends on the hover look.
TEST_F(SkinButton, ShowsThePressedLookWhileTheMouseHoldsItDown) {
    namespace input = testsupport::input;
    // The pressed band differs from the normal one by a single step in each channel, so exact
    // equality is needed to tell them apart.
    constexpr COLORREF kNormal = 0x727272, kPressed = 0x737373, kHover = 0x7D7D7D;
    // `off` is at y = 60, well below the 24-row button.
    const POINT on{20, 10}, off{20, 60};
    const auto look = [](CWnd& button) {
        button.UpdateWindow();
        return shownPixel(button, kBandX, kBandY);
    };
    {
        SCOPED_TRACE("released on the button");
        CSkinButton button;
        create(button, 0, u"OK");
        input::move(button, on);
        ASSERT_EQ(look(button), kHover);
        input::press(button, on);
        EXPECT_EQ(look(button), kPressed);
        // Moving off while the button is still held drops the pressed look but keeps the hover
        // look, because the leave is held back while the button is down.
        input::move(button, off);
        EXPECT_EQ(look(button), kHover) << "still held, no longer pushed";
        input::move(button, on);
        EXPECT_EQ(look(button), kPressed);
        input::release(button, on);
        // Releasing on the button counts exactly one click at the parent.
        EXPECT_EQ(parent.clicks, 1);
        EXPECT_EQ(look(button), kHover);
        input::move(button, off);
        EXPECT_EQ(look(button), kNormal);
    }
    {
        SCOPED_TRACE("released off the button");
        parent.clicks = 0;
        CSkinButton button;
        create(button, 0, u"OK");
        input::move(button, on);
        input::press(button, on);
        input::move(button, off);
        // Releasing off the button gives no click, and the held-back leave then returns the face
        // to normal.
        input::release(button, off);
        EXPECT_EQ(parent.clicks, 0);
        EXPECT_EQ(look(button), kNormal) << "the leave held back during the press arrives";
    }
    {
        SCOPED_TRACE("space key");
        parent.clicks = 0;
        CSkinButton button;
        create(button, 0, u"OK");
        button.SetFocus();
        // The space key clicks through the focused button without any pointer, so the face never
        // leaves its normal look.
        input::key(button, Qt::Key_Space);
        EXPECT_EQ(parent.clicks, 1);
        EXPECT_EQ(look(button), kNormal) << "the pointer never came";
    }
}

TEST_F(SkinButton, AlignsItsTextByTheInitialStyle) {
    enum Where { Left, Centre, Right };
    struct Case {
        const char* name;
        DWORD style;
        Where where;
    };
    const Case cases[] = {
        {"none", 0, Centre},
        {"BS_LEFT", BS_LEFT, Left},
        {"BS_RIGHT", BS_RIGHT, Right},
        {"BS_LEFT | BS_RIGHT", BS_LEFT | BS_RIGHT, Left},
        {"BS_ICON | BS_LEFT without a side image", BS_ICON | BS_LEFT, Centre},
    };
    // At width 120 the ink search spans columns 2 to 117. Centred text needs first + last within 4
    // of 120, left text needs its first column at most 4, and right text needs its last column at
    // least 115.
    constexpr int kWidth = 120;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSkinButton button;
        create(button, c.style, u"Go", CRect(10, 10, 10 + kWidth, 34));
        const auto [first, last] = prettytest::inkColumns(button, CRect(2, 5, kWidth - 2, 17), blueInk);
        // Stops the case before the side checks if no blue ink was found in the search area.
        ASSERT_GE(first, 0);
        switch (c.where) {
            case Left: EXPECT_LE(first, 4); break;
            case Right: EXPECT_GE(last, kWidth - 5); break;
            case Centre: EXPECT_NEAR(first + last, kWidth, 4); break;
        }
    }
}

TEST_F(SkinButton, SideImageStandsLeftOfTheText) {
    CSkinButton button;
    create(button, BS_ICON, u"Go", CRect(10, 10, 130, 34));
    // Loading 4392 succeeds, 9999 fails with false, and 4298 then replaces the first image.
    ASSERT_TRUE(button.SetImage(4392, CDIB::SIT_PNG));
    EXPECT_FALSE(button.SetImage(9999, CDIB::SIT_PNG));
    ASSERT_TRUE(button.SetImage(4298, CDIB::SIT_PNG));  // 14 x 11, keyed on white
    button.RedrawWindow();
    // Centred in columns 1 to 22, rows 0 to 21: at (5, 5).
    for (const auto& [x, y] : {std::pair{0, 0}, {7, 5}, {13, 10}}) {
        const COLORREF image = imagePixel(4298, x, y);
        // White is the key colour, so those pixels show the face instead and are not compared.
        if (image != 0xFFFFFF) {
            EXPECT_EQ(shownPixel(button, 5 + x, 5 + y), image) << x << ", " << y;
        }
    }
    const auto [first, last] = prettytest::inkColumns(button, CRect(2, 5, 118, 17), blueInk);
    // The text is centred in columns 23 to 119, so first + last must come within 4 of 142.
    EXPECT_NEAR(first + last, 23 + 119, 4) << "the text centred right of the image";
}

TEST_F(SkinButton, ImageModeShowsTheImageOfEachState) {
    ProbedSkinButton button;
    create(button, BS_BITMAP, u"");
    button.SetImages(4392, 4393, 4393, CDIB::SIT_PNG);
    CRect rect;
    button.GetWindowRect(&rect);
    parent.ScreenToClient(&rect);
    // In image mode the window takes the normal image's size, 35 x 29, and keeps its top-left at
    // (10, 10).
    EXPECT_EQ(rect, CRect(10, 10, 45, 39)) << "the normal image's size at the same place";

    int x = 0, y = 0;
    while (imagePixel(4392, x, y) == imagePixel(4393, x, y) && ++x < 35 * 29) {
    }
    y = x / 35;
    x %= 35;
    // If the images never differed, x ends at 35 * 29 = 1015, giving y = 29, and this assertion
    // stops the test.
    ASSERT_LT(y, 29) << "the two images differ somewhere";
    // Three ids were given, so state 3 must show the normal image, as state 0 does.
    for (const auto& [state, id] : {std::pair{0, 4392u}, {1, 4393u}, {2, 4393u}, {3, 4392u}}) {
        button.setState(state);
        EXPECT_EQ(shownPixel(button, x, y), imagePixel(id, x, y)) << "state " << state;
    }
}

TEST_F(SkinButton, ImageModeWithoutAnImageFallsBackToNormalThenToTheBackground) {
    ProbedSkinButton button;
    create(button, BS_BITMAP, u"");
    // Only the normal id loads, so state 2 falls back to the normal image. Point (17, 14) lies
    // near the middle of the 35 x 29 image.
    button.SetImages(4392, 9999, 9998, 9997, CDIB::SIT_PNG);
    button.setState(2);
    EXPECT_EQ(shownPixel(button, 17, 14), imagePixel(4392, 17, 14));

    // With no normal image, the size stays at 35 x 29 and state 0 shows the parent's picture
    // behind the button. The button sits at (10, 10), so the parent point is (27, 24).
    button.SetImages(9999, 4393, 4393, CDIB::SIT_PNG);
    CRect rect;
    button.GetWindowRect(&rect);
    EXPECT_EQ(rect.Size(), CSize(35, 29)) << "no normal image: the size stays";
    button.setState(0);
    EXPECT_EQ(shownPixel(button, 17, 14), prettytest::placeColour(10 + 17, 10 + 14));
}

}  // namespace
