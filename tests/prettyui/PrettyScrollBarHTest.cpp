// The horizontal bitmap scroll bar below a master window: where its thumb
// shows, when it lays itself out, and the requests its buttons, channel and
// thumb send.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <tuple>
#include <utility>

#include "ScrollBarWindows.h"
#include "prettyui/Artwork.h"
#include "prettyui/PrettyScrollBarH.h"
#include "support/ChildProcess.h"
#include "support/ManualTimerClock.h"

namespace {

using prettytest::artworkImage;
using prettytest::horizontal;
using prettytest::Image;
using prettytest::placeOf;
using prettytest::Request;
using prettytest::ScrollMaster;
using PrettyUI::kKeyMagenta;

// A 200-pixel bar has its left button at 0-14, its right button from 184, a
// track of 169 pixels and 154 pixels of thumb travel.
constexpr int kTrackLeft = 15;
// Travel is the track less the thumb: 169 - 154 leaves a thumb 15 pixels long.
constexpr int kTravel = 154;

// A bar whose WM_SIZE, when a test says so, claims another kind or size.
class ResizedBar : public CPrettyScrollBarH {
public:
    // When set, its size kind and packed width and height replace those of every WM_SIZE before
    // the bar sees them; unset, the bar behaves as a plain CPrettyScrollBarH.
    std::optional<std::pair<WPARAM, LPARAM>> claimedSize;

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (message == WM_SIZE && claimedSize) std::tie(wParam, lParam) = *claimedSize;
        return CPrettyScrollBarH::OnWndMsg(message, wParam, lParam, result);
    }
};

class PrettyScrollBarHTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(parent.CreateEx(0, nullptr, u"", WS_POPUP | WS_VISIBLE, CRect(100, 100, 400, 300), nullptr, 0));
        // The master is 200 wide at (10, 10) in the parent, so its bottom edge is at y 110.
        ASSERT_TRUE(master.CreateEx(0, nullptr, u"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 110), &parent, 1));
        bar.Create(&master);
    }

    // Puts the bar below the master, `width` wide, and brings it up to date.
    void place(int width) {
        // Right below the master, at the bar's fixed height; UpdateFromMaster then reads the
        // master's scroll state.
        bar.MoveWindow(10, 110, width, CPrettyScrollBarH::GetHeight());
        bar.UpdateFromMaster();
    }
    void scrollTo(int position, int limit) {
        master.setScroll(SB_HORZ, position, limit);
        bar.UpdateFromMaster();
    }
    // x is cast to WORD so a negative x packs as its low 16 bits; y is 7, inside the bar.
    void mouse(UINT message, int x) { bar.SendMessage(message, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(x), 7)); }
    // -1 when the thumb is not shown.
    int thumbLeft() const { return placeOf(bar, thumb, kKeyMagenta, false); }

    // The repeat timing follows this clock, which only moves when a test advances it.
    testsupport::ManualTimerClock clock;
    CWnd parent;
    ScrollMaster master;
    ResizedBar bar;
    const Image thumb = artworkImage(4052);
};

TEST_F(PrettyScrollBarHTest, ThumbLeftFollowsThePositionWithinTheLimit) {
    place(200);
    struct Case {
        int position, limit;
        int left;
    };
    // Positions scale onto 154 pixels of travel and truncate: 5 of 10 gives 77, 1 of 3 gives 51
    // (from 51.33), and 10 of 10 the full 154.
    for (const Case& c : {Case{0, 10, kTrackLeft}, Case{5, 10, kTrackLeft + 77}, Case{10, 10, kTrackLeft + kTravel},
                          Case{1, 3, kTrackLeft + 51}}) {
        SCOPED_TRACE(testing::Message() << c.position << " of " << c.limit);
        scrollTo(c.position, c.limit);
        EXPECT_EQ(thumbLeft(), c.left);
    }
    scrollTo(0, 0);
    EXPECT_EQ(thumbLeft(), -1) << "no thumb without a limit";
}

TEST_F(PrettyScrollBarHTest, LaysItselfOutOnlyWhenRestoredToANonZeroSize) {
    const Image rightButton = artworkImage(4056);
    struct Case {
        const char* name;
        std::optional<std::pair<WPARAM, LPARAM>> claimed;
        bool laidOut;
    };
    // Only SIZE_RESTORED with both width and height above zero lays the bar out, seen as the right
    // button's artwork at x 184 of the 200-pixel bar.
    const Case cases[] = {
        {"restored", std::nullopt, true},
        {"maximized", std::pair<WPARAM, LPARAM>(SIZE_MAXIMIZED, MAKELPARAM(200, 15)), false},
        {"no width", std::pair<WPARAM, LPARAM>(SIZE_RESTORED, MAKELPARAM(0, 15)), false},
        {"no height", std::pair<WPARAM, LPARAM>(SIZE_RESTORED, MAKELPARAM(200, 0)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh bar per case, so the claimed size is in place before the bar's first WM_SIZE.
        ResizedBar fresh;
        fresh.claimedSize = c.claimed;
        fresh.Create(&master);
        fresh.MoveWindow(10, 110, 200, 15);
        master.setScroll(SB_HORZ, 0, 10);
        fresh.UpdateFromMaster();
        fresh.UpdateWindow();
        const Image shown = prettytest::windowImage(fresh);
        EXPECT_EQ(prettytest::shows(shown, rightButton, 184, 0, kKeyMagenta), c.laidOut);
    }
}

TEST_F(PrettyScrollBarHTest, ButtonsSendALineAtTheReleaseAndTheChannelAPage) {
    place(200);
    scrollTo(5, 10);  // thumb at 92-106
    struct Case {
        const char* name;
        int pressX, releaseX;
        std::vector<Request> sent;
    };
    // A line request comes at the release; a press on the left button released at 150, right of
    // the thumb, becomes a page right, so the release point chooses the request; a click on the
    // thumb sends nothing.
    const std::vector<Case> cases = {
        {"right button", 190, 190, {horizontal(SB_LINERIGHT)}},
        {"left button", 5, 5, {horizontal(SB_LINELEFT)}},
        {"left button released right of the thumb", 5, 150, {horizontal(SB_PAGERIGHT)}},
        {"channel left of the thumb", 40, 40, {horizontal(SB_PAGELEFT)}},
        {"thumb", 95, 95, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        master.requests.clear();
        mouse(WM_LBUTTONDOWN, c.pressX);
        // The press captures the mouse and the release frees it, in every case.
        EXPECT_EQ(GetCapture(), bar.m_hWnd);
        mouse(WM_LBUTTONUP, c.releaseX);
        EXPECT_EQ(master.requests, c.sent);
        EXPECT_EQ(GetCapture(), nullptr);
    }
}

TEST_F(PrettyScrollBarHTest, HoldingTheRightButtonRepeatsEvery50msFrom300ms) {
    place(200);
    scrollTo(5, 10);
    mouse(WM_LBUTTONDOWN, 190);
    // After 299 ms nothing; by 350 ms repeats at 300 and 350 have been sent, and the release adds
    // the third.
    clock.advance(299);
    EXPECT_TRUE(master.requests.empty());
    clock.advance(51);
    mouse(WM_LBUTTONUP, 190);
    EXPECT_EQ(master.requests, std::vector<Request>(3, horizontal(SB_LINERIGHT)));
}

TEST_F(PrettyScrollBarHTest, DraggingTheThumbStopsAtBothEnds) {
    place(200);
    scrollTo(5, 10);
    mouse(WM_LBUTTONDOWN, 95);  // 3 right of the thumb's left
    // Dragging far past either end pins the thumb to that end of the track, sending SB_THUMBTRACK
    // with 0 and then the limit 10.
    mouse(WM_MOUSEMOVE, -100);
    EXPECT_EQ(thumbLeft(), kTrackLeft);
    mouse(WM_MOUSEMOVE, 900);
    EXPECT_EQ(thumbLeft(), kTrackLeft + kTravel);
    mouse(WM_LBUTTONUP, 900);
    // The release sends nothing beyond the two tracks.
    EXPECT_EQ(master.requests, (std::vector<Request>{horizontal(SB_THUMBTRACK, 0), horizontal(SB_THUMBTRACK, 10)}));
}

TEST_F(PrettyScrollBarHTest, NoRoomToMoveKeepsTheThumbAtTheLeftAndADragSendsNothing) {
    // The track is the width less 31 (200 gives 169): 45 leaves 14 pixels, one short of the thumb,
    // and 46 exactly 15, so neither has any travel.
    for (const int width : {45, 46}) {
        SCOPED_TRACE(width);
        master.requests.clear();
        place(width);
        scrollTo(5, 10);
        EXPECT_EQ(thumbLeft(), kTrackLeft);
        // The press at 20 falls on the thumb at the track's start.
        mouse(WM_LBUTTONDOWN, 20);
        mouse(WM_MOUSEMOVE, 40);
        mouse(WM_LBUTTONUP, 20);
        EXPECT_TRUE(master.requests.empty());
    }
}

TEST(PrettyScrollBarHCreation, BarWithoutAMasterWindowEndsTheProcess) {
    // The lambda runs in a child process whose exit code and output are checked; the environment
    // variable is unset in that child only.
    const auto result = testsupport::runInChild([] {
        unsetenv("BRIMVEL_MSGBOX_SCRIPT");
        CPrettyScrollBarH bar;
        bar.Create(nullptr);
    });
    EXPECT_EQ(result.exitCode, 255);
    // The child's output names PrettyScrollBarH.cpp and a line in it.
    EXPECT_NE(result.out.find("PrettyScrollBarH.cpp\" at line "), std::string::npos) << result.out;
}

}  // namespace
