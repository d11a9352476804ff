// The vertical bitmap scroll bar beside a master window: where its thumb
// shows, the requests its buttons, channel and thumb send, its layout with
// and without the corner square, and a master that stands on the desktop.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ScrollBarWindows.h"
#include "prettyui/Artwork.h"
#include "prettyui/PrettyScrollBarV.h"
#include "support/ChildProcess.h"
#include "support/ManualTimerClock.h"
#include "support/RealInput.h"

namespace {

using prettytest::artworkImage;
using prettytest::Image;
using prettytest::placeOf;
using prettytest::Request;
using prettytest::ScrollMaster;
using prettytest::shows;
using prettytest::vertical;
using PrettyUI::kKeyBlack;
using PrettyUI::kKeyMagenta;
using PrettyUI::kKeyWhite;

// Without the corner square a 100-pixel bar has its top button at 0-14, its
// bottom button from 84, a track of 69 pixels and 54 pixels of thumb travel.
constexpr int kTrackTop = 15;
// Track 69 less travel 54 leaves a 15-pixel thumb, the same as the horizontal bar's.
constexpr int kTravel = 54;

class PrettyScrollBarVTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(parent.CreateEx(0, nullptr, u"", WS_POPUP | WS_VISIBLE, CRect(100, 100, 400, 300), nullptr, 0));
        // The master is 100 x 100 at (10, 10), so its right edge is at x 110 in the parent.
        ASSERT_TRUE(master.CreateEx(0, nullptr, u"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 110), &parent, 1));
        bar.Create(&master, false);
    }

    // Puts the bar at the master's right edge, `height` high, and brings it
    // up to date.
    void place(int height, bool cross = false) {
        // Set before the move, so the resize lays the bar out with or without the corner square.
        bar.SetHasHorizontalBar(cross);
        // At the master's right edge, 15 wide, which is the bar's width.
        bar.MoveWindow(110, 10, 15, height);
        bar.UpdateFromMaster();
    }
    void scrollTo(int position, int limit) {
        master.setScroll(SB_VERT, position, limit);
        bar.UpdateFromMaster();
    }
    // y is cast to WORD so a negative y packs as its low 16 bits; x is 7, inside the bar.
    void mouse(UINT message, int y) { bar.SendMessage(message, MK_LBUTTON, MAKELPARAM(7, static_cast<WORD>(y))); }
    // The release point may differ from the press point, and the request depends on it.
    void click(int pressY, int releaseY, UINT press = WM_LBUTTONDOWN) {
        mouse(press, pressY);
        mouse(WM_LBUTTONUP, releaseY);
    }
    int thumbTop() const { return placeOf(bar, thumb, kKeyWhite, true); }

    testsupport::ManualTimerClock clock;
    CWnd parent;
    ScrollMaster master;
    CPrettyScrollBarV bar;
    const Image thumb = artworkImage(4045);
};

TEST_F(PrettyScrollBarVTest, ThumbTopFollowsThePositionWithinTheLimit) {
    place(100);
    struct Case {
        const char* name;
        int position, limit, page, minimum;
        int top;
    };
    // Each position scales onto 54 pixels and truncates: 5 of 10 gives 27, 3 of 7 gives 23 (from
    // 23.14). A page of 10 shortens the range of 99 before scaling, so 45 still lands at 27; a
    // minimum of -10 puts -10 at the top; 500000 of 1000000 is again half, 27.
    const Case cases[] = {
        {"at the start", 0, 10, 0, 0, kTrackTop},
        {"half way", 5, 10, 0, 0, kTrackTop + 27},
        {"at the limit", 10, 10, 0, 0, kTrackTop + kTravel},
        {"scaled and truncated", 3, 7, 0, 0, kTrackTop + 23},
        {"limit less the page", 45, 99, 10, 0, kTrackTop + 27},
        {"below 0", -10, 10, 0, -10, kTrackTop},
        {"a large limit", 500000, 1000000, 0, 0, kTrackTop + 27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        master.setScroll(SB_VERT, c.position, c.limit, c.page, c.minimum);
        bar.UpdateFromMaster();
        EXPECT_EQ(thumbTop(), c.top);
    }
}

TEST_F(PrettyScrollBarVTest, LimitZeroShowsNoThumbAndRestsItAtTheTop) {
    place(100);
    // Puts the thumb at the bottom, 15 + 54 = 69, before the limit drops to 0.
    scrollTo(10, 10);
    ASSERT_EQ(thumbTop(), kTrackTop + kTravel);
    scrollTo(0, 0);
    EXPECT_EQ(thumbTop(), -1);
    // Above where the thumb was: a page down only when the thumb is at the top.
    click(40, 40);
    EXPECT_EQ(master.requests, (std::vector<Request>{vertical(SB_PAGEDOWN)}));
}

TEST_F(PrettyScrollBarVTest, ButtonsSendALineAtTheReleaseAndTheChannelAPage) {
    place(100);
    scrollTo(5, 10);  // thumb at 42-56
    struct Case {
        const char* name;
        UINT press;
        int pressY, releaseY;
        std::vector<Request> sent;
    };
    // A double click on a button acts as a press. The release decides the request: a press on the
    // top button released at 70, below the thumb's 42-56, pages down, and released at 20, above
    // it, pages up.
    const std::vector<Case> cases = {
        {"bottom button", WM_LBUTTONDOWN, 90, 90, {vertical(SB_LINEDOWN)}},
        {"bottom button, double click", WM_LBUTTONDBLCLK, 90, 90, {vertical(SB_LINEDOWN)}},
        {"top button", WM_LBUTTONDOWN, 5, 5, {vertical(SB_LINEUP)}},
        {"top button released below the thumb", WM_LBUTTONDOWN, 5, 70, {vertical(SB_PAGEDOWN)}},
        {"top button released above the thumb", WM_LBUTTONDOWN, 5, 20, {vertical(SB_PAGEUP)}},
        {"channel above the thumb", WM_LBUTTONDOWN, 20, 20, {vertical(SB_PAGEUP)}},
        {"channel below the thumb", WM_LBUTTONDOWN, 70, 70, {vertical(SB_PAGEDOWN)}},
        {"thumb", WM_LBUTTONDOWN, 45, 45, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        master.requests.clear();
        mouse(c.press, c.pressY);
        EXPECT_TRUE(master.requests.empty()) << "nothing before the release";
        EXPECT_EQ(GetCapture(), bar.m_hWnd);
        // IsHeld stays true from the press to the release, together with the capture.
        EXPECT_TRUE(bar.IsHeld());
        mouse(WM_LBUTTONUP, c.releaseY);
        EXPECT_EQ(master.requests, c.sent);
        EXPECT_EQ(GetCapture(), nullptr);
        EXPECT_FALSE(bar.IsHeld());
    }
}

TEST_F(PrettyScrollBarVTest, HoldingTheBottomButtonRepeatsEvery50msFrom300ms) {
    place(100);
    scrollTo(5, 10);
    // The first repeat comes 300 ms after the press and then one every 50 ms: at 300, 350, 400 and
    // 450, wherever the pointer is; the release adds a fifth LINEDOWN, and later time sends no
    // more.
    mouse(WM_LBUTTONDOWN, 90);
    clock.advance(299);
    EXPECT_TRUE(master.requests.empty());
    clock.advance(1);
    EXPECT_EQ(master.requests.size(), 1u);
    clock.advance(100);
    EXPECT_EQ(master.requests.size(), 3u);
    // The pointer may leave the button meanwhile.
    mouse(WM_MOUSEMOVE, 30);
    clock.advance(50);
    mouse(WM_LBUTTONUP, 90);
    EXPECT_EQ(master.requests, std::vector<Request>(5, vertical(SB_LINEDOWN)));
    clock.advance(500);
    EXPECT_EQ(master.requests.size(), 5u);
}

TEST_F(PrettyScrollBarVTest, DraggingTheThumbStopsAtBothEnds) {
    place(100);
    scrollTo(5, 10);
    // A move with no press before it is no drag and sends nothing.
    mouse(WM_MOUSEMOVE, 60);
    EXPECT_TRUE(master.requests.empty()) << "no drag without a press";
    mouse(WM_LBUTTONDOWN, 45);  // 3 below the thumb's top
    mouse(WM_MOUSEMOVE, -100);
    EXPECT_EQ(thumbTop(), kTrackTop);
    // y 45 puts the thumb's top back at 42, which is 27 of 54 pixels and so position 5.
    mouse(WM_MOUSEMOVE, kTrackTop + 27 + 3);
    mouse(WM_MOUSEMOVE, 500);
    EXPECT_EQ(thumbTop(), kTrackTop + kTravel);
    mouse(WM_LBUTTONUP, 500);
    // One SB_THUMBTRACK per move that changes the position, and nothing at the release.
    EXPECT_EQ(master.requests, (std::vector<Request>{vertical(SB_THUMBTRACK, 0), vertical(SB_THUMBTRACK, 5),
                                                      vertical(SB_THUMBTRACK, 10)}));
}

TEST_F(PrettyScrollBarVTest, UnderTheMouseItHoldsClicksAndDragsPast16Bits) {
    namespace input = testsupport::input;
    place(100);
    // 54 pixels of travel over positions 0 to 100,000.
    scrollTo(0, 100000);
    input::press(bar, POINT{7, 90});
    // Held 400 ms gives repeats at 300, 350 and 400, and the release adds a fourth.
    clock.advance(400);
    input::release(bar, POINT{7, 90});
    EXPECT_EQ(master.requests, std::vector<Request>(4, vertical(SB_LINEDOWN))) << "held over 300, 350 and 400 ms";
    EXPECT_EQ(GetCapture(), nullptr);

    master.requests.clear();
    input::click(bar, POINT{7, 70});
    EXPECT_EQ(master.requests, std::vector<Request>{vertical(SB_PAGEDOWN)}) << "a click on the channel";

    master.requests.clear();
    // Grabs the thumb 3 below its top at 15.
    input::press(bar, POINT{7, kTrackTop + 3});
    // Moves its top to 42, 27 of 54 pixels, which is half of 100,000; the next move to 150 is past
    // the bottom, so the limit.
    input::move(bar, POINT{7, kTrackTop + 27 + 3});
    input::move(bar, POINT{7, 150});
    input::release(bar, POINT{7, 150});
    EXPECT_EQ(thumbTop(), kTrackTop + kTravel);
    // The full values arrive, though 100,000 is more than the 65,535 a 16-bit word can hold.
    EXPECT_EQ(master.trackPositions, (std::vector<int>{50000, 100000}));
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(PrettyScrollBarVTest, NoRoomToMoveKeepsTheThumbAtTheTopAndADragSendsNothing) {
    // Tracks one pixel shorter than the thumb and just as long.
    for (const int height : {45, 46}) {
        SCOPED_TRACE(height);
        master.requests.clear();
        // The track is the height less 31 (100 gives 69): 14 and 15 pixels against a 15-pixel
        // thumb, so the travel is -1 or 0.
        place(height);
        scrollTo(5, 10);
        EXPECT_EQ(thumbTop(), kTrackTop);
        // The press falls on the thumb; moves down and up past the top still send nothing.
        mouse(WM_LBUTTONDOWN, 20);
        mouse(WM_MOUSEMOVE, 40);
        mouse(WM_MOUSEMOVE, -5);
        mouse(WM_LBUTTONUP, 20);
        EXPECT_TRUE(master.requests.empty());
    }
}

TEST_F(PrettyScrollBarVTest, CornerSquareLiftsTheBottomButton) {
    const Image bottomButton = artworkImage(4046);
    const Image cross = artworkImage(4049);
    struct Case {
        bool cross;
        int buttonTop;
        int length;
    };
    // Without the square the bottom button starts at 84; with it, 14 higher at 70, the square
    // shows at y 86, and the minimum length grows by the same 14, from 45 to 59.
    for (const Case& c : {Case{false, 84, 45}, Case{true, 70, 59}}) {
        SCOPED_TRACE(c.cross);
        CPrettyScrollBarV fresh;
        fresh.Create(&master, false);
        fresh.SetHasHorizontalBar(c.cross);
        fresh.MoveWindow(110, 10, 15, 100);
        fresh.UpdateWindow();
        const Image shown = prettytest::windowImage(fresh);
        EXPECT_TRUE(shows(shown, bottomButton, 0, c.buttonTop, kKeyMagenta));
        EXPECT_EQ(shows(shown, cross, 0, 86, kKeyBlack), c.cross);
        EXPECT_EQ(fresh.GetMinimumLength(), c.length);
        // The square changes the layout along the bar, not its width.
        EXPECT_EQ(fresh.GetWidth(), 15);
    }
}

TEST_F(PrettyScrollBarVTest, TrackShorterThanAPixelKeepsTheOldChannelAndThumb) {
    place(100);
    // Position 1 of 54 maps one-to-one onto the 54 pixels of travel, putting the thumb one pixel
    // down, at 16.
    scrollTo(1, kTravel);
    ASSERT_EQ(thumbTop(), kTrackTop + 1);
    // 31 pixels: the bottom button's top meets the top button's bottom.
    bar.MoveWindow(110, 10, 15, 31);
    {
        // Red over the whole bar first, so whatever shows after the repaint was drawn by the bar's
        // paint.
        CClientDC dc(&bar);
        dc.FillSolidRect(0, 0, 15, 31, RGB(255, 0, 0));
    }
    bar.Invalidate();
    bar.UpdateWindow();
    const Image shown = prettytest::windowImage(bar);
    // With no track to lay out, the paint keeps the thumb at 16 and the channel at 15 from the
    // 100-pixel layout.
    EXPECT_TRUE(shows(shown, thumb, 0, kTrackTop + 1, kKeyWhite));
    EXPECT_TRUE(shows(shown, artworkImage(4050), 0, kTrackTop, kKeyBlack, 1)) << "the old channel's top row";
    // Grown again, the bar lays itself out anew.
    bar.MoveWindow(110, 10, 15, 100);
    // After growing back, UpdateFromMaster gives the same thumb place and the bottom button is at
    // 84 again.
    bar.UpdateFromMaster();
    EXPECT_EQ(thumbTop(), kTrackTop + 1);
    EXPECT_TRUE(shows(prettytest::windowImage(bar), artworkImage(4046), 0, 84, kKeyMagenta));
}

TEST_F(PrettyScrollBarVTest, BarWithoutWidthStillLaysItselfOut) {
    // Zero wide but 100 high: the click at 60, below the 42-56 thumb, still pages down, so the
    // height alone sets the layout.
    bar.MoveWindow(110, 10, 0, 100);
    scrollTo(5, 10);
    click(60, 60);
    EXPECT_EQ(master.requests, (std::vector<Request>{vertical(SB_PAGEDOWN)}));
}

TEST(PrettyScrollBarVCreation, WidthIsKnownBeforeTheBarHasAWindow) {
    CPrettyScrollBarV unmade;
    // The width is 15 with no window; UpdateFromMaster without a window creates none.
    EXPECT_EQ(unmade.GetWidth(), 15);
    unmade.UpdateFromMaster();
    EXPECT_EQ(unmade.m_hWnd, nullptr);
}

// A window on the desktop, as a combo box's drop list is: it holds the
// capture and hands the presses over the bar to the bar, and the moves and
// the release while the bar is held.
class DropListMaster : public ScrollMaster {
public:
    // The handler below dereferences it, so it must point at the bar before any mouse message
    // reaches this window.
    CPrettyScrollBarV* bar = nullptr;

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (message != WM_LBUTTONDOWN && message != WM_LBUTTONUP && message != WM_MOUSEMOVE)
            return ScrollMaster::OnWndMsg(message, wParam, lParam, result);
        // The master's client point goes through screen coordinates into the bar's client
        // coordinates.
        CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        ClientToScreen(&point);
        bar->ScreenToClient(&point);
        CRect area;
        bar->GetClientRect(&area);
        // A press is handed over only inside the bar; moves and the release also from outside, as
        // long as the bar is held.
        if (area.PtInRect(point) || (message != WM_LBUTTONDOWN && bar->IsHeld())) {
            bar->SendMessage(message, wParam, MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)));
        }
        *result = 0;
        return TRUE;
    }
};

TEST(PrettyScrollBarVOnTheDesktop, TopLevelBarPlacedOnScreenAndDrivenByForwardedPresses) {
    testsupport::ManualTimerClock clock;
    DropListMaster master;
    // A tool window on the desktop, 85 x 100 at (200, 200), standing in for a drop list.
    ASSERT_TRUE(master.CreateEx(WS_EX_TOOLWINDOW, nullptr, u"", WS_POPUP | WS_VISIBLE, CRect(200, 200, 285, 300),
                                nullptr, 0));
    CPrettyScrollBarV bar;
    master.bar = &bar;
    // Made for a master with no parent, the bar has none either: the checks below find it owned by
    // the master, neither child nor popup, and not activated on clicks.
    bar.Create(&master, false);
    bar.SetHasHorizontalBar(false);

    EXPECT_EQ(bar.GetParent(), nullptr);
    EXPECT_EQ(::GetWindow(bar, GW_OWNER), master.m_hWnd) << "owned windows stay above their owner";
    EXPECT_EQ(bar.GetStyle() & (WS_CHILD | WS_POPUP), 0u);
    EXPECT_NE(bar.GetExStyle() & WS_EX_NOACTIVATE, 0u);
    // The owner's arithmetic: the master's right edge in its parent's
    // coordinates, which are the screen's for a window on the desktop.
    CRect place;
    master.GetWindowRect(&place);
    bar.MoveWindow(place.right, place.top, bar.GetWidth(), place.Height());
    CRect shown;
    bar.GetWindowRect(&shown);
    // The bar's right edge is 285 + 15 = 300, and it spans the master's height.
    EXPECT_EQ(shown, CRect(285, 200, 300, 300));

    master.setScroll(SB_VERT, 5, 10);
    bar.UpdateFromMaster();
    // The master holds the capture, as a drop list does, and the bar must leave it there.
    master.SetCapture();
    // The bottom button, at (90, 90) of the master's client area.
    master.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(90, 90));
    EXPECT_TRUE(bar.IsHeld());
    EXPECT_EQ(GetCapture(), master.m_hWnd) << "the bar leaves the capture where it is";
    // Held 300 ms gives one repeat; the release adds the second.
    clock.advance(300);
    master.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(90, 90));
    EXPECT_EQ(master.requests, std::vector<Request>(2, vertical(SB_LINEDOWN)));
    // A drag that leaves the bar goes on while the bar is held.
    master.requests.clear();
    // (90, 45) lands on the thumb at 42-56; the move to y 400 leaves the bar but still reaches it
    // while held, pinning the thumb at the bottom, the limit 10.
    master.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(90, 45));
    master.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(40, 400));
    master.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(40, 400));
    EXPECT_EQ(master.requests, (std::vector<Request>{vertical(SB_THUMBTRACK, 10)}));
    EXPECT_FALSE(bar.IsHeld());
    EXPECT_EQ(GetCapture(), master.m_hWnd);
    // Frees the capture the master took, so later tests start without one.
    ReleaseCapture();
}

TEST(PrettyScrollBarVCreation, BarWithoutAMasterWindowEndsTheProcess) {
    CWnd gone;
    ASSERT_TRUE(gone.CreateEx(0, nullptr, u"", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    // The handle is kept after the window is destroyed, so it no longer names a window.
    const HWND stale = gone.m_hWnd;
    gone.DestroyWindow();
    for (const HWND master : {HWND(nullptr), stale}) {
        // One child per master, the null one and the stale one; both must end with code 255.
        const auto result = testsupport::runInChild([master] {
            unsetenv("BRIMVEL_MSGBOX_SCRIPT");
            CWnd wrapper;
            wrapper.m_hWnd = master;
            CPrettyScrollBarV bar;
            bar.Create(master ? &wrapper : nullptr, false);
        });
        EXPECT_EQ(result.exitCode, 255);
        // The output starts with the assertion text and names PrettyScrollBarV.cpp with a line.
        EXPECT_EQ(result.out.rfind("Assertion condition (", 0), 0u) << result.out;
        EXPECT_NE(result.out.find("PrettyScrollBarV.cpp\" at line "), std::string::npos) << result.out;
    }
}

}  // namespace
