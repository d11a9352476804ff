// Backgrounds: the window that owns its picture, the controls that copy the
// part of it under them (also through a transparent container), the window
// that only hands its parent's background on, and the three ways a control
// erases.
#include <gtest/gtest.h>

#include "BackgroundWindows.h"
#include "DibPixels.h"
#include "support/ChildProcess.h"

// Lets gtest print a RECT, and so failing rectangle comparisons, as (left, top, right, bottom)
// instead of raw bytes.
inline void PrintTo(const RECT& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

using prettytest::BackgroundWindow;
using prettytest::placeColour;
using prettytest::ToolWindow;
using prettytest::TransparentControl;
using PrettyUI::CDIB;
using PrettyUI::Controls::IBackground;

// A 60x40 parent. The clipping cases below depend on its client area being (0, 0, 60, 40).
const CRect kParentOnScreen(100, 100, 160, 140);

// The picture's colour at (x, y), as GetPixel reports it.
COLORREF colourAt(const CDIB& dib, int x, int y) {
    const uint32_t pixel = prettytest::pictureAt(dib, x, y);
    // pictureAt gives red in bits 16 to 23 and blue in bits 0 to 7. RGB repacks them in the
    // COLORREF order that GetPixel and placeColour use.
    return RGB(pixel >> 16 & 0xFF, pixel >> 8 & 0xFF, pixel & 0xFF);
}

// Whether `copy` is the test picture's rectangle `part`.
::testing::AssertionResult showsPart(const CDIB& copy, const CRect& part) {
    // Sizes are compared first, so a clipped copy of the wrong size is reported as such rather
    // than as a pixel mismatch.
    if (copy.GetWidth() != part.Width() || copy.GetHeight() != part.Height())
        return ::testing::AssertionFailure() << "size " << copy.GetWidth() << "x" << copy.GetHeight();
    for (int y = 0; y < part.Height(); ++y) {
        for (int x = 0; x < part.Width(); ++x) {
            // Copy pixel (x, y) must equal the test picture's colour at (part.left + x, part.top +
            // y). The first mismatch is reported.
            if (colourAt(copy, x, y) != placeColour(part.left + x, part.top + y))
                return ::testing::AssertionFailure() << "pixel " << x << ", " << y;
        }
    }
    return ::testing::AssertionSuccess();
}

COLORREF windowPixel(HWND window, int x, int y) {
    // A window DC measures from the window's top-left corner, not from the client area.
    const HDC dc = GetWindowDC(window);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return c;
}

void fillWindow(CWnd& window, COLORREF colour) {
    // A client DC draws at once, without a paint message. Filling the control red before
    // repainting means a pixel that stays red shows that nothing erased it.
    CClientDC dc(&window);
    CRect client;
    window.GetClientRect(&client);
    dc.FillSolidRect(&client, colour);
}

// Erases and paints the window now.
void repaint(CWnd& window) {
    // Invalidate(TRUE) marks the window for erasing, and UpdateWindow runs the erase and paint
    // before the caller reads any pixel.
    window.Invalidate(TRUE);
    window.UpdateWindow();
}

// A memory DC on a 4x4 colour bitmap, all red.
struct RedCanvas {
    RedCanvas() {
        CDC screen;
        screen.Attach(GetDC(nullptr));
        // The bitmap is made compatible with the screen DC rather than the new memory DC, so it is
        // a colour bitmap. The screen DC is detached before ReleaseDC so the CDC does not release
        // it again.
        bitmap.CreateCompatibleBitmap(&screen, 4, 4);
        ReleaseDC(nullptr, screen.Detach());
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, 4, 4, RGB(255, 0, 0));
    }
    bool untouched() const {
        // All 16 pixels must still be red, which shows that a failing draw call wrote nothing.
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                if (dc.GetPixel(x, y) != RGB(255, 0, 0)) return false;
            }
        }
        return true;
    }
    CBitmap bitmap;
    CDC dc;
};

TEST(Background, IsARootThatServesItsPicture) {
    BackgroundWindow window(kParentOnScreen);
    IBackground& background = window;
    // A root has no parent background and an empty rectangle in a parent. Its copies come straight
    // from its own picture, so rectangle (5, 7, 9, 10) shows the picture at those places.
    EXPECT_EQ(background.GetParentBackground(), nullptr);
    EXPECT_EQ(background.GetRectInParent(), CRect(0, 0, 0, 0));
    EXPECT_TRUE(background.UpdateBackground());

    CDIB part;
    ASSERT_TRUE(background.CopyBackground(&part, CRect(5, 7, 9, 10)));
    EXPECT_TRUE(showsPart(part, CRect(5, 7, 9, 10)));
    // (70, 0, 80, 5) lies right of the 60-wide picture, so nothing can be copied from it.
    EXPECT_FALSE(background.CopyBackground(&part, CRect(70, 0, 80, 5))) << "wholly outside";

    RedCanvas canvas;
    ASSERT_TRUE(background.DrawBackground(&canvas.dc));
    // Drawing starts at the canvas origin, so canvas pixel (3, 2) shows the picture's (3, 2).
    EXPECT_EQ(canvas.dc.GetPixel(3, 2), placeColour(3, 2));
}

TEST(Background, LoadsItsPictureFromTheResources) {
    // Resource 9001 is a 3x1 PNG. Asking for 10x10 yields a 3x1 copy, so the copy is clipped to
    // the picture.
    PrettyUI::Controls::CBackground background(9001, CDIB::SIT_PNG);
    CDIB picture;
    ASSERT_TRUE(background.CopyBackground(&picture, CRect(0, 0, 10, 10)));
    EXPECT_EQ(picture.GetWidth(), 3);
    EXPECT_EQ(picture.GetHeight(), 1);
}

TEST(Background, PictureItCannotHaveEndsTheProcess) {
    struct Case {
        const char* name;
        std::function<void()> construct;
        const char* condition;
    };
    const Case cases[] = {
        {"resource", [] { PrettyUI::Controls::CBackground(4496, CDIB::SIT_BITMAP); },
         "true == LoadImageFromResource( nBackgroundImageResourceID, ImageType )"},
        {"size", [] { PrettyUI::Controls::CBackground(CSize(0, 5)); },
         "true == m_spBackgroundImage->Create( szBackgroundImage )"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each construction runs in a child process, because the failed assertion ends that
        // process with exit code 255. The environment variable is removed in the child only,
        // before constructing.
        const auto result = testsupport::runInChild([&] {
            unsetenv("BRIMVEL_MSGBOX_SCRIPT");
            c.construct();
        });
        EXPECT_EQ(result.exitCode, 255);
        const std::string expected = std::string("Assertion condition (") + c.condition + ") failed in the file \"";
        // rfind(expected, 0) == 0 means the output begins with the assertion text; the second
        // check requires that it name Background.cpp and a line.
        EXPECT_EQ(result.out.rfind(expected, 0), 0u) << result.out;
        EXPECT_NE(result.out.find("Background.cpp\" at line "), std::string::npos) << result.out;
    }
}

TEST(TransparentBackground, WithoutAnAnsweringParentDrawsNothingAndFails) {
    CWnd plainParent;
    ASSERT_TRUE(plainParent.CreateEx(0, nullptr, u"", WS_POPUP | WS_VISIBLE, kParentOnScreen, nullptr, 0));
    struct Case {
        const char* name;
        CWnd* parent;
        DWORD style;
    };
    // Neither a parent without the background interface nor the lack of any parent gives a
    // background. Update, draw and copy then all fail, the canvas stays red, and the control's own
    // copy is never allocated.
    for (const Case& c : {Case{"plain parent", &plainParent, WS_CHILD | WS_VISIBLE},
                          Case{"top-level without owner", nullptr, WS_POPUP | WS_VISIBLE}}) {
        SCOPED_TRACE(c.name);
        TransparentControl control(c.parent, CRect(2, 2, 12, 8), c.style);
        IBackground& background = control;
        EXPECT_EQ(background.GetParentBackground(), nullptr);
        EXPECT_FALSE(background.UpdateBackground());
        RedCanvas canvas;
        EXPECT_FALSE(background.DrawBackground(&canvas.dc));
        EXPECT_TRUE(canvas.untouched());
        CDIB target;
        EXPECT_FALSE(background.CopyBackground(&target, CRect(0, 0, 2, 2)));
        EXPECT_EQ(control.copy().GetBits(), nullptr);
    }
}

TEST(TransparentBackground, RectInParentIsTheWindowRectangleInTheParentsClientArea) {
    BackgroundWindow parent(kParentOnScreen);
    struct Case {
        const char* name;
        CWnd* parent;
        DWORD style;
        CRect rect;
        CRect inParent;
    };
    // An owned popup at screen (130, 110) minus the parent's client origin (100, 100) gives (30,
    // 10, 40, 15). A child's rectangle is already in the parent's client area. With no owner, the
    // rectangle is empty.
    const Case cases[] = {
        {"child", &parent, WS_CHILD | WS_VISIBLE, {10, 5, 30, 20}, {10, 5, 30, 20}},
        {"owned top-level", &parent, WS_POPUP | WS_VISIBLE, {130, 110, 140, 115}, {30, 10, 40, 15}},
        {"top-level without owner", nullptr, WS_POPUP | WS_VISIBLE, {130, 110, 140, 115}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransparentControl control(c.parent, c.rect, c.style);
        EXPECT_EQ(control.GetRectInParent(), c.inParent);
    }
}

TEST(TransparentBackground, CopiesThePartOfTheParentsPictureUnderIt) {
    BackgroundWindow parent(kParentOnScreen);
    struct Case {
        const char* name;
        CRect rect;
        CRect copied;
    };
    // The copy is the control's rectangle clipped to the 60x40 parent: (-4, -3, 6, 5) becomes (0,
    // 0, 6, 5) and (50, 30, 70, 50) becomes (50, 30, 60, 40).
    const Case cases[] = {
        {"inside", {10, 5, 30, 20}, {10, 5, 30, 20}},
        {"over the top-left corner", {-4, -3, 6, 5}, {0, 0, 6, 5}},
        {"over the bottom-right corner", {50, 30, 70, 50}, {50, 30, 60, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransparentControl control(&parent, c.rect);
        ASSERT_EQ(control.GetParentBackground(), static_cast<IBackground*>(&parent));
        ASSERT_TRUE(control.UpdateBackground());
        EXPECT_TRUE(showsPart(control.copy(), c.copied)) << "the copy takes the clipped size";
        RedCanvas canvas;
        ASSERT_TRUE(control.DrawBackground(&canvas.dc));
        // Canvas pixel (1, 1) shows copied place (left + 1, top + 1), so the clipped copy is drawn
        // at the canvas origin.
        EXPECT_EQ(canvas.dc.GetPixel(1, 1), placeColour(c.copied.left + 1, c.copied.top + 1));
    }
    // (70, 0, 80, 10) misses the parent's picture entirely, so there is nothing to copy.
    TransparentControl outside(&parent, CRect(70, 0, 80, 10));
    EXPECT_FALSE(outside.UpdateBackground());
}

TEST(TransparentBackground, ContainerWithAnEmptyCopyRefreshesFromItsParentFirst) {
    BackgroundWindow window(kParentOnScreen);
    TransparentControl container(&window, CRect(10, 8, 50, 38));
    container.container = true;
    TransparentControl control(&container, CRect(5, 4, 15, 10));
    ASSERT_EQ(container.copy().GetBits(), nullptr);

    // Updating the inner control first fills the empty container copy with (10, 8, 50, 38). The
    // control's (5, 4, 15, 10) inside the container then maps to (15, 12, 25, 18) in the root
    // picture.
    ASSERT_TRUE(control.UpdateBackground());
    EXPECT_TRUE(showsPart(container.copy(), CRect(10, 8, 50, 38)));
    EXPECT_TRUE(showsPart(control.copy(), CRect(15, 12, 25, 18)));
}

TEST(TransparentBackground, MovedControlShowsItsNewPlaceAfterTheNextErase) {
    BackgroundWindow parent(kParentOnScreen);
    TransparentControl control(&parent, CRect(10, 5, 20, 15));
    repaint(control);
    // Window pixel (2, 3) of a control at (10, 5) shows place (12, 8). After the move to (30, 20),
    // the next erase refreshes the copy, and the same pixel shows (32, 23).
    EXPECT_EQ(windowPixel(control, 2, 3), placeColour(12, 8));

    control.MoveWindow(30, 20, 10, 10);
    repaint(control);
    EXPECT_EQ(windowPixel(control, 2, 3), placeColour(32, 23));
    EXPECT_TRUE(showsPart(control.copy(), CRect(30, 20, 40, 30)));
}

TEST(BackgroundTool, HandsOnTheParentsBackgroundAndCopiesNothing) {
    BackgroundWindow parent(kParentOnScreen);
    ToolWindow tool(&parent, CRect(10, 5, 30, 20));
    IBackground& background = tool;
    // The tool passes its parent's background through and reports its own rectangle. It keeps no
    // copy, so update, copy and draw all fail and leave the 1x1 target and the red canvas as they
    // were.
    EXPECT_EQ(background.GetParentBackground(), static_cast<IBackground*>(&parent));
    EXPECT_EQ(background.GetRectInParent(), CRect(10, 5, 30, 20));
    EXPECT_FALSE(background.UpdateBackground());

    CDIB target;
    ASSERT_TRUE(target.Create(1, 1));
    target.Fill(0x00123456);
    EXPECT_FALSE(background.CopyBackground(&target, CRect(0, 0, 5, 5)));
    EXPECT_EQ(prettytest::memoryPixels(target), std::vector<uint32_t>{0x00123456});
    RedCanvas canvas;
    EXPECT_FALSE(background.DrawBackground(&canvas.dc));
    EXPECT_TRUE(canvas.untouched());
}

TEST(TransparentBackground, ErasesInTheHostsChosenWay) {
    using Erase = TransparentControl::Erase;
    constexpr COLORREF kRed = RGB(255, 0, 0), kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);
    const CRect rect(10, 5, 20, 15);
    struct Case {
        const char* name;
        Erase erase;
        bool withBackground;
        // With a background, pixel (2, 3) of a control at (10, 5) shows place (12, 8).
        // RefreshAndSwallow without one leaves the red fill and still reports 1. RefreshOrDefault
        // without one falls back to the default erase, which paints white and returns nonzero.
        COLORREF shown;  // at (2, 3); the face paints (0, 0) black
    };
    const Case cases[] = {
        {"refresh and swallow", Erase::RefreshAndSwallow, true, placeColour(12, 8)},
        {"refresh and swallow, no background", Erase::RefreshAndSwallow, false, kRed},
        {"refresh or default", Erase::RefreshOrDefault, true, placeColour(12, 8)},
        {"refresh or default, no background: default erase", Erase::RefreshOrDefault, false, kWhite},
        {"paint the face", Erase::PaintFace, true, placeColour(12, 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackgroundWindow background(kParentOnScreen);
        CWnd plain;
        ASSERT_TRUE(plain.CreateEx(0, nullptr, u"", WS_POPUP | WS_VISIBLE, kParentOnScreen, nullptr, 0));
        // The plain popup has no background interface, so the cases without a background use it as
        // the parent.
        TransparentControl control(c.withBackground ? static_cast<CWnd*>(&background) : &plain, rect);
        control.erase = c.erase;
        // The face sets only pixel (0, 0). It is checked just for PaintFace, where it must show
        // over the background.
        control.face = [](CDC& dc, const CRect&) { dc.SetPixel(0, 0, kBlack); };
        // Flushes the paint left from creation, so the erase result read below comes from the
        // test's own repaint.
        control.UpdateWindow();
        fillWindow(control, kRed);

        repaint(control);
        EXPECT_EQ(windowPixel(control, 2, 3), c.shown);
        if (c.erase == Erase::RefreshOrDefault && !c.withBackground) {
            EXPECT_NE(control.eraseResult, 0) << "the default erase reports erasing";
        } else {
            EXPECT_EQ(control.eraseResult, 1);
        }
        if (c.erase == Erase::PaintFace) {
            EXPECT_EQ(windowPixel(control, 0, 0), kBlack);
        }
        if (c.withBackground) {
            EXPECT_TRUE(showsPart(control.copy(), rect));
        }
    }
}

}  // namespace
