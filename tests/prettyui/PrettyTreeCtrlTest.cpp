// The pretty tree: where it and its bars go, its frame, the standard bars it
// keeps hidden, the wheel, and the bars following what the tree scrolled.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "PrettyTreeWindows.h"
#include "platform_gui/ui/SystemMetrics.h"

namespace {

using prettytest::thumbTop;
using prettytest::windowImage;

// Forty items overflow the tree's 183-pixel client, so the tree can scroll vertically; items[30]
// and the last item start below the first page.
constexpr int kItems = 40;

// Each test builds a popup parent at (100, 100) - (500, 500) and a tree in it. `items` holds the
// handles in insertion order, so items[i] has the text "item i".
class PrettyTreeTest : public ::testing::Test {
protected:
    // The tree as a dialog item that the owner then places with its bars in
    // (10, 10) - (210, 210).
    void make(DWORD style = 0) {
        // The parent is visible because the frame test reads the tree's pixels back through its
        // window DC.
        ASSERT_TRUE(parent.CreateEx(0, nullptr, u"", WS_POPUP | WS_VISIBLE, CRect(100, 100, 500, 500), nullptr, 0));
        // The item is created at the size the tree keeps once 15-pixel bars sit beside it in
        // kPlace (210 - 15 = 195), so placing it moves nothing.
        prettytest::attachTree(parent, tree, CRect(10, 10, 195, 195), style);
        // The tree is placed before it is filled. UpdateScrollBars then runs after all forty
        // inserts, so the pretty bars get the full range.
        tree.MoveWithScrollBars(kPlace);
        for (int i = 0; i < kItems; ++i) items.push_back(tree.InsertItem((u"item " + number(i)).c_str()));
        tree.UpdateScrollBars();
    }
    // std::to_string gives ASCII digits, so widening each char to char16_t is exact.
    static std::u16string number(int i) {
        const std::string digits = std::to_string(i);
        return std::u16string(digits.begin(), digits.end());
    }
    // The window's rectangle in the parent's client coordinates.
    CRect placeOf(const CWnd& window) {
        CRect rect;
        window.GetWindowRect(&rect);
        parent.ScreenToClient(&rect);
        return rect;
    }
    // The expected client rectangle is 183 x 183: the 185-pixel window less a one-pixel frame on
    // each side.
    CRect client() {
        CRect rect;
        tree.GetClientRect(&rect);
        return rect;
    }

    const CRect kPlace{10, 10, 210, 210};
    CWnd parent;
    prettytest::TestPrettyTree tree;
    std::vector<HTREEITEM> items;
};

// The tree gives up the bar width on its right and bottom. The vertical bar runs the full height,
// and the horizontal bar runs only under the tree. In the second case, (0, 5, 300, 105) leaves the
// tree 300 - 15 = 285 wide and 105 - 15 = 90 high.
TEST_F(PrettyTreeTest, MoveWithScrollBarsPutsTheBarsRightAndBelowWithTheCornerUnderTheVerticalOne) {
    make();
    const int w = tree.m_VScroll.GetWidth();
    ASSERT_EQ(w, 15);
    const struct {
        CRect place, tree, vertical, horizontal;
    } cases[] = {
        {kPlace, CRect(10, 10, 195, 195), CRect(195, 10, 210, 210), CRect(10, 195, 195, 210)},
        {CRect(0, 5, 300, 105), CRect(0, 5, 285, 90), CRect(285, 5, 300, 105), CRect(0, 90, 285, 105)},
    };
    for (const auto& c : cases) {
        tree.MoveWithScrollBars(c.place);
        EXPECT_EQ(placeOf(tree), c.tree);
        EXPECT_EQ(placeOf(tree.m_VScroll), c.vertical);
        EXPECT_EQ(placeOf(tree.m_HScroll), c.horizontal);
    }
    EXPECT_TRUE(tree.m_VScroll.HasHorizontalBar());
}

TEST_F(PrettyTreeTest, AOnePixelBlackFrameSurroundsTheClientArea) {
    struct Case {
        const char* name;
        DWORD style;
    };
    const Case cases[] = {
        {"no frame of its own", 0},
        {"a border", WS_BORDER},
        {"standard scroll bars", WS_VSCROLL | WS_HSCROLL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Destroying the parent also destroys the tree inside it. `items` is cleared so that
        // make() fills it from index 0 again.
        parent.DestroyWindow();
        items.clear();
        make(c.style);
        // Standard scroll bar styles given at creation are removed.
        EXPECT_EQ(tree.GetStyle() & (WS_VSCROLL | WS_HSCROLL), 0u);
        // Each style gives the same client area, so neither a border nor the standard bars take
        // any room beyond the one-pixel frame.
        EXPECT_EQ(client(), CRect(0, 0, 183, 183));
        CPoint origin(0, 0);
        tree.ClientToScreen(&origin);
        CRect window;
        tree.GetWindowRect(&window);
        EXPECT_EQ(origin, CPoint(window.left + 1, window.top + 1));
        // RDW_FRAME repaints the non-client frame as well, and RDW_UPDATENOW finishes painting
        // before the pixels are read.
        tree.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_UPDATENOW);
        const prettytest::Image image = windowImage(tree);
        ASSERT_EQ(image.width, 185);
        // The outer ring of the 185 x 185 image (rows 0 and 184, columns 0 and 184) must be black.
        for (int i = 0; i < 185; ++i) {
            for (const CPoint at : {CPoint(i, 0), CPoint(i, 184), CPoint(0, i), CPoint(184, i)}) {
                ASSERT_EQ(image.at(at.x, at.y), 0u) << at.x << ", " << at.y;
            }
        }
        // The client's four corner pixels show the window colour, so the frame is exactly one
        // pixel wide.
        for (const CPoint inside : {CPoint(1, 1), CPoint(183, 183), CPoint(183, 1), CPoint(1, 183)})
            EXPECT_EQ(image.at(inside.x, inside.y), GetSysColor(COLOR_WINDOW)) << inside.x << ", " << inside.y;
    }
}

TEST_F(PrettyTreeTest, NoStandardBarStaysShownAfterAnExpansionOrAScrollRequest) {
    make();
    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
    };
    const Case cases[] = {
        {"WM_TREE_EXPANDED", PrettyUI::WM_TREE_EXPANDED, 0},
        {"WM_VSCROLL", WM_VSCROLL, SB_LINEDOWN},
        {"WM_HSCROLL", WM_HSCROLL, SB_LINERIGHT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both standard bars are turned on first, so that each message has something to remove.
        tree.ShowScrollBar(SB_BOTH, TRUE);
        ASSERT_EQ(tree.GetStyle() & (WS_VSCROLL | WS_HSCROLL), DWORD(WS_VSCROLL | WS_HSCROLL));
        EXPECT_EQ(tree.SendMessage(c.message, c.wParam), 0);
        EXPECT_EQ(tree.GetStyle() & (WS_VSCROLL | WS_HSCROLL), 0u);
        EXPECT_EQ(client(), CRect(0, 0, 183, 183));
    }
}

TEST_F(PrettyTreeTest, AWheelNotchScrollsOneLineMoreThanThePlainTree) {
    make();
    CTreeCtrl plain;
    // The plain tree has the same 185 x 185 size and the same forty items, which makes the scroll
    // positions comparable.
    ASSERT_TRUE(plain.Create(WS_CHILD | WS_VISIBLE, CRect(220, 10, 405, 195), &parent, 2));
    for (int i = 0; i < kItems; ++i) plain.InsertItem((u"item " + number(i)).c_str());
    // The wheel delta goes in the high word. Casting to short and then to WORD keeps the bit
    // pattern of a negative delta, so -120 becomes 0xFF88.
    const auto notch = [](CWnd& window, int delta) {
        window.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(delta))));
    };
    notch(plain, -WHEEL_DELTA);
    notch(tree, -WHEEL_DELTA);
    const int plainLines = plain.GetScrollPos(SB_VERT);
    ASSERT_GT(plainLines, 0);
    // One notch down puts the pretty tree one line below the plain tree's position.
    EXPECT_EQ(tree.GetScrollPos(SB_VERT), plainLines + 1);
    // A further notch down and then one up return to the same position, so an upward notch also
    // moves plainLines + 1 lines.
    notch(tree, -WHEEL_DELTA);
    notch(tree, WHEEL_DELTA);
    EXPECT_EQ(tree.GetScrollPos(SB_VERT), plainLines + 1);
}

TEST_F(PrettyTreeTest, TheBarFollowsWhatTheTreeScrolled) {
    make();
    struct Case {
        const char* name;
        std::function<void()> scroll;
    };
    const Case cases[] = {
        {"a wheel notch", [&] { tree.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA))); }},
        {"an item made visible", [&] { tree.EnsureVisible(items[30]); }},
        {"an item selected", [&] { tree.SelectItem(items[kItems - 1]); }},
        {"the End key", [&] { tree.SendMessage(WM_KEYDOWN, VK_END, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the top: item 0 is selected and shown, and the bars are updated
        // so that `top` is the thumb at position 0.
        tree.SelectItem(items[0]);
        tree.EnsureVisible(items[0]);
        tree.UpdateScrollBars();
        const int top = thumbTop(tree.m_VScroll);
        c.scroll();
        ASSERT_GT(tree.GetScrollPos(SB_VERT), 0);
        const int shown = thumbTop(tree.m_VScroll);
        // The thumb moved down with no call to UpdateScrollBars, so each kind of scroll updates
        // the bar on its own.
        EXPECT_GT(shown, top);
        tree.UpdateScrollBars();
        // A later UpdateScrollBars leaves the thumb where it already was.
        EXPECT_EQ(shown, thumbTop(tree.m_VScroll)) << "already where the tree's position puts it";
    }
}

}  // namespace
