// The list with progress bars in its third column: which rows get a bar, how
// the bars follow their rows through scrolling and resizing, and what stays
// of them when they are hidden or removed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>

#include "SkinListWindows.h"
#include "prettyui/ProgressListCtrl.h"
#include "support/ChildProcess.h"

namespace {

using prettytest::Image;
using prettytest::windowImage;

// m_Header is exposed so that bars() can skip the header. GetRowColor records what the bars ask
// for.
class TestProgressList : public PrettyUI::CProgressListCtrl {
public:
    using CProgressListCtrl::m_Header;
    // The tops the bars asked the row colours for, by row.
    std::map<int, int> colourTops;

    // Odd and even rows get different colours, so a bar painted with its neighbour's colour would
    // show up.
    static COLORREF colourOf(int row) { return row % 2 ? 0x405060 : 0x102030; }
    // A later call for the same row overwrites the recorded top.
    COLORREF GetRowColor(int row, int top) override {
        colourTops[row] = top;
        return colourOf(row);
    }
};

class ProgressListCtrlTest : public prettytest::ListFixture<TestProgressList> {
protected:
    // The first two columns become 100 and 60 wide, and a 120-wide third column is added; the bars
    // sit in column 2.
    void makeList(int rows) {
        make(rows);
        list.SetColumnWidth(0, 100);
        list.SetColumnWidth(1, 60);
        list.InsertColumn(2, u"Progress", LVCFMT_LEFT, 120);
    }
    // The list's child windows but its header, in z-order.
    std::vector<HWND> bars() {
        std::vector<HWND> found;
        for (HWND child = ::GetWindow(list, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            if (child != list.m_Header.m_hWnd) found.push_back(child);
        }
        return found;
    }
    // A count other than one is recorded as a failure; the result is null only when there are no
    // bars.
    HWND onlyBar() {
        const std::vector<HWND> all = bars();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? nullptr : all.front();
    }
    // Where the row's bar belongs, in the list's client coordinates.
    CRect barPlace(int row) {
        CRect cell;
        EXPECT_TRUE(list.GetSubItemRect(row, 2, LVIR_BOUNDS, cell));
        cell.top += 3;
        return cell;
    }
    CRect placeOf(HWND bar) {
        CRect rect;
        ::GetWindowRect(bar, &rect);
        list.ScreenToClient(&rect);
        return rect;
    }
    // The thumb position rides in the high word. The assertion requires the list's top row to
    // become exactly `top`.
    void thumbTo(int top) {
        list.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, top));
        ASSERT_EQ(list.GetTopIndex(), top);
    }
};

TEST_F(ProgressListCtrlTest, ABarComesOnlyForARowTheListHasAndSitsInItsThirdCell) {
    makeList(3);
    // Rows 5 and 3 lie past the last row (2), and -1 is negative; none of them may get an entry or
    // a window.
    for (int row : {5, 3, -1}) {
        list.ShowProgress(row);
        EXPECT_FALSE(list.HasProgressEntry(row)) << row;
    }
    EXPECT_TRUE(bars().empty());
    list.ShowProgress(2);
    EXPECT_TRUE(list.HasProgressEntry(2));
    const HWND bar = onlyBar();
    EXPECT_EQ(placeOf(bar), barPlace(2));
    EXPECT_TRUE(::IsWindowVisible(bar));
    EXPECT_EQ(::GetDlgCtrlID(bar), 1);
    char16_t name[32] = {};
    ::GetWindowTextW(bar, name, 32);
    EXPECT_EQ(std::u16string(name), u"OnListProgressBar");
}

TEST_F(ProgressListCtrlTest, ASecondShowProgressOnARowKeepsItsOneBar) {
    makeList(5);
    list.ShowProgress(1);
    list.SetProgress(1, 30);
    const HWND bar = onlyBar();
    list.ShowProgress(1);
    EXPECT_EQ(bars(), std::vector<HWND>{bar});
    // The dynamic_cast to a reference throws std::bad_cast if the window's object is not a
    // CPrettyProgressCtrl. Position 30 surviving shows that the bar was not recreated.
    EXPECT_EQ(dynamic_cast<PrettyUI::CPrettyProgressCtrl&>(*CWnd::FromHandle(bar)).GetPos(), 30);
}

TEST_F(ProgressListCtrlTest, RemovingAnEntryDestroysItsBarWindow) {
    makeList(5);
    list.ShowProgress(1);
    list.ShowProgress(3);
    const std::vector<HWND> before = bars();
    ASSERT_EQ(before.size(), 2u);
    list.RemoveProgressEntry(1);
    EXPECT_FALSE(list.HasProgressEntry(1));
    EXPECT_TRUE(list.HasProgressEntry(3));
    EXPECT_EQ(bars().size(), 1u);
    // Exactly one of the two old handles is still a window, namely row 3's bar.
    EXPECT_EQ(std::count_if(before.begin(), before.end(), [](HWND bar) { return ::IsWindow(bar); }), 1);
}

// Each case on a list of its own.
struct ScrollFixture : ProgressListCtrlTest {
    using ProgressListCtrlTest::barPlace;
    using ProgressListCtrlTest::list;
    using ProgressListCtrlTest::makeList;
    using ProgressListCtrlTest::onlyBar;
    using ProgressListCtrlTest::placeOf;
    using ProgressListCtrlTest::thumbTo;
    // TestBody is pure in ::testing::Test. The empty body lets each case construct its own fixture
    // inside a plain TEST. The using declarations above make the protected helpers reachable from
    // that TEST.
    void TestBody() override {}
};

TEST(ProgressListScrolling, ABarHidesWhileItsRowIsOffThePageAndComesBackAtTheRowsNewPlace) {
    struct Case {
        const char* name;
        std::function<void(ScrollFixture&)> away, back;
    };
    // Sends |notches| single notches; a negative count scrolls down.
    const auto wheel = [](ScrollFixture& t, int notches) {
        for (int i = 0; i < std::abs(notches); ++i)
            t.list.SendMessage(WM_MOUSEWHEEL,
                               MAKEWPARAM(0, static_cast<WORD>(notches < 0 ? -WHEEL_DELTA : WHEEL_DELTA)));
    };
    const Case cases[] = {
        {"the scroll bar's thumb", [](ScrollFixture& t) { t.thumbTo(6); }, [](ScrollFixture& t) { t.thumbTo(1); }},
        {"the wheel", [&](ScrollFixture& t) { wheel(t, -2); }, [&](ScrollFixture& t) { wheel(t, 1); }},
        {"the keys",
         [](ScrollFixture& t) {
             // Row 0 is focused so the arrow keys move from it. Fifteen Down presses take the
             // focus to row 15, and twelve Up presses bring it back to row 3, which puts row 4 on
             // the page again.
             t.list.SetItemState(0, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
             for (int i = 0; i < 15; ++i) t.list.SendMessage(WM_KEYDOWN, VK_DOWN);
         },
         [](ScrollFixture& t) {
             for (int i = 0; i < 12; ++i) t.list.SendMessage(WM_KEYDOWN, VK_UP);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh list for each case, so one case's scroll position cannot carry into the next.
        ScrollFixture t;
        t.makeList(30);
        t.list.ShowProgress(4);
        const HWND bar = t.onlyBar();
        c.away(t);
        // The top index is past 4, so row 4 has scrolled off above the page.
        ASSERT_GT(t.list.GetTopIndex(), 4);
        EXPECT_FALSE(::IsWindowVisible(bar));
        c.back(t);
        ASSERT_LE(t.list.GetTopIndex(), 4);
        EXPECT_TRUE(::IsWindowVisible(bar));
        // Coming back, the bar sits at row 4's current cell, not at the place it had before.
        EXPECT_EQ(t.placeOf(bar), t.barPlace(4));
    }
}

TEST_F(ProgressListCtrlTest, SettingOrRemovingTheBarOfARowWithoutOneEndsTheProcess) {
    makeList(5);
    list.ShowProgress(1);
    // Neither row 2 nor row 3 has an entry; only row 1 does.
    const std::function<void()> calls[] = {[this] { list.SetProgress(2, 10); },
                                           [this] { list.RemoveProgressEntry(3); }};
    for (const auto& call : calls) {
        // Each call runs in a child process, because the failure ends the process that makes it.
        // The variable is unset in the child only.
        const auto result = testsupport::runInChild([&] {
            unsetenv("BRIMVEL_MSGBOX_SCRIPT");
            call();
        });
        // The child exits with 255 and prints the failed lookup of the row in m_Entries.
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_NE(result.out.find("(i != m_Entries.end()) failed in the file"), std::string::npos) << result.out;
    }
    // The calls ran only in the children, so this process still has row 1's entry.
    EXPECT_TRUE(list.HasProgressEntry(1));
}

TEST_F(ProgressListCtrlTest, ResizingMovesEveryVisibleBarToItsCell) {
    makeList(12);
    for (int row : {1, 3, 9}) list.ShowProgress(row);
    // Widening column 1 from 60 to 90 moves column 2 thirty pixels right, so every bar must move.
    list.SetColumnWidth(1, 90);
    // Eight whole rows are left, so row 9 goes off the page.
    list.MoveWindow(10, 10, 340, 28 + 8 * 20 + 5);
    const std::vector<HWND> all = bars();
    ASSERT_EQ(all.size(), 3u);
    // Bars come back in creation order (rows 1, 3, 9), and the loop relies on that.
    for (size_t i = 0; i < 2; ++i) {
        const int row = i == 0 ? 1 : 3;
        EXPECT_TRUE(::IsWindowVisible(all[i])) << row;
        EXPECT_EQ(placeOf(all[i]), barPlace(row)) << row;
    }
    EXPECT_FALSE(::IsWindowVisible(all[2]));
}

TEST_F(ProgressListCtrlTest, HidingUnstartedBarsKeepsMovedOnesAndLastsThroughScrolling) {
    makeList(30);
    list.ShowProgress(1);
    list.ShowProgress(2);
    list.SetProgress(2, 40);
    const std::vector<HWND> all = bars();
    ASSERT_EQ(all.size(), 2u);
    // Row 1 never had SetProgress called, so its bar hides. Row 2's bar, set to 40, stays shown.
    // Row 1 keeps its entry.
    list.HideUnstartedProgress();
    EXPECT_TRUE(list.HasProgressEntry(1));
    EXPECT_FALSE(::IsWindowVisible(all[0]));
    EXPECT_TRUE(::IsWindowVisible(all[1]));
    // Scrolling row 1 off the page and back does not reshow its bar.
    thumbTo(10);
    thumbTo(0);
    EXPECT_FALSE(::IsWindowVisible(all[0])) << "an unstarted bar stays hidden";
    EXPECT_TRUE(::IsWindowVisible(all[1]));
    // A new run's first bar brings the others back.
    list.ShowProgress(5);
    EXPECT_TRUE(::IsWindowVisible(all[0]));
}

TEST_F(ProgressListCtrlTest, ABarPaintsItsRowsColourUnderItsStrips) {
    makeList(5);
    for (int row : {1, 2}) {
        SCOPED_TRACE(row);
        list.ShowProgress(row);
        // Showing a bar asks for its row's colour, passing the bar's top in the list's client
        // coordinates.
        EXPECT_EQ(list.colourTops.at(row), barPlace(row).top);
    }
    list.SetProgress(2, 50);
    // RDW_ALLCHILDREN repaints the bar windows too before their pixels are read.
    list.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    const std::vector<HWND> all = bars();
    ASSERT_EQ(all.size(), 2u);
    for (size_t i = 0; i < all.size(); ++i) {
        const Image bar = windowImage(all[i]);
        // In z-order the bars are for rows 1 and 2, so bar i belongs to row i + 1.
        const COLORREF expected = TestProgressList::colourOf(static_cast<int>(i) + 1);
        // Row 1 at no progress and row 2 at 50 both show the row colour in their top-left and
        // bottom-right corners.
        EXPECT_EQ(bar.at(0, 0), expected) << i;
        EXPECT_EQ(bar.at(bar.width - 1, bar.height - 1), expected) << i;
    }
}

}  // namespace
