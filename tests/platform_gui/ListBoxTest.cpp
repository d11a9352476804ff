// List boxes: owner-drawn items, selection drawing, scrolling in items and
// invalid indexes.
#include <gtest/gtest.h>

#include "WindowTestSupport.h"
#include "platform_gui/ui/CListBox.h"
#include "platform_gui/ui/PaintDC.h"

namespace {

using testsupport::RecordingWnd;

// Matches SetItemHeight below. The 90-pixel-tall list puts items at tops 0, 20, 40, 60 and 80, and
// the fifth is cut off at 90.
constexpr int kItemHeight = 20;

// One DrawItem call as recorded: the item index, its ODA_ action, its ODS_ state, its item data
// and the top of its rectangle. The defaulted == lets whole vectors be compared.
struct Drawn {
    UINT item;
    UINT action;
    UINT state;
    uintptr_t data;
    int top;
    bool operator==(const Drawn&) const = default;
};

// An owner-drawn list that records its items' drawing, handed back by its
// parent's CWnd.
class TestListBox : public CListBox {
public:
    std::vector<Drawn> drawn;
    void DrawItem(LPDRAWITEMSTRUCT item) override {
        // Only these fields are copied; the DRAWITEMSTRUCT itself is not kept past the call.
        drawn.push_back(Drawn{item->itemID, item->itemAction, item->itemState, item->itemData, item->rcItem.top});
    }
};

// Ten items with data 100 + i in a list that shows four whole items and part
// of a fifth.
class ListBox : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(parent.createPopup(CRect(50, 50, 350, 250)));
        // The 100 by 90 client area, with no LBS_SORT, so AddString appends in order.
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, CRect(10, 10, 110, 100),
                                &parent, 7));
        list.SetItemHeight(0, kItemHeight);
        for (int i = 0; i < 10; ++i) {
            // Without sorting, each new item's index must be i, and the later item data and text
            // checks rely on that.
            ASSERT_EQ(list.AddString(CString(FormatString(u"item %d", i)).GetString()), i);
            list.SetItemData(i, 100 + i);
        }
        // The first paint is drawn and then forgotten, so each test records only its own drawing.
        list.UpdateWindow();
        list.drawn.clear();
    }

    RecordingWnd parent;
    TestListBox list;
};

TEST_F(ListBox, EachVisibleItemIsDrawnWithItsDataAndSelection) {
    // SetCurSel may draw by itself; clearing afterwards and invalidating records just one full
    // repaint.
    list.SetCurSel(2);
    list.drawn.clear();
    list.Invalidate();
    list.UpdateWindow();
    EXPECT_EQ(list.drawn, (std::vector<Drawn>{{0, ODA_DRAWENTIRE, 0, 100, 0},
                                              {1, ODA_DRAWENTIRE, 0, 101, 20},
                                              {2, ODA_DRAWENTIRE, ODS_SELECTED, 102, 40},
                                              {3, ODA_DRAWENTIRE, 0, 103, 60},
                                              {4, ODA_DRAWENTIRE, 0, 104, 80}}));
}

TEST_F(ListBox, ASelectionChangeDrawsTheOldAndNewItemsAtOnce) {
    list.SetCurSel(1);
    list.drawn.clear();
    // Both items are drawn inside SetCurSel, with no paint needed: the old one is unselected
    // first, then the new one is selected.
    EXPECT_EQ(list.SetCurSel(3), 3);
    EXPECT_EQ(list.drawn,
              (std::vector<Drawn>{{1, ODA_SELECT, 0, 101, 20}, {3, ODA_SELECT, ODS_SELECTED, 103, 60}}));
    EXPECT_EQ(list.GetCurSel(), 3);
}

TEST_F(ListBox, ADcGivenInWParamIsPaintedInto) {
    CClientDC dc(&list);
    // A WM_PAINT whose wParam holds an HDC draws into that DC, and all five visible items from
    // item 0 are still drawn.
    list.SendMessage(WM_PAINT, reinterpret_cast<WPARAM>(dc.m_hDC));
    ASSERT_EQ(list.drawn.size(), 5u);
    EXPECT_EQ(list.drawn.front().item, 0u);
}

TEST_F(ListBox, ScrollingCountsInItems) {
    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
        int top;
    };
    // With four whole items shown, page down moves three. Bottom stops at 6, which is ten items
    // less four. A wheel notch moves three items.
    const Case cases[] = {
        {"line down", WM_VSCROLL, SB_LINEDOWN, 1},
        {"page down", WM_VSCROLL, SB_PAGEDOWN, 3},
        {"thumb", WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 5), 5},
        {"bottom stops at the limit", WM_VSCROLL, SB_BOTTOM, 6},
        {"wheel down a notch", WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the top, so its result depends only on its own message.
        list.SetTopIndex(0);
        list.SendMessage(c.message, c.wParam);
        EXPECT_EQ(list.GetTopIndex(), c.top);
        EXPECT_EQ(list.GetScrollPos(SB_VERT), c.top);
    }
    EXPECT_EQ(list.GetScrollLimit(SB_VERT), 6);
    CRect item;
    // With item 4 at the top, item 5 is the second shown, so it spans 20 to 40 across the full
    // 100-pixel width.
    list.SetTopIndex(4);
    ASSERT_NE(list.GetItemRect(5, &item), LB_ERR);
    EXPECT_EQ(item, CRect(0, 20, 100, 40));
    list.drawn.clear();
    // A repaint now starts with the new top item, 4.
    list.UpdateWindow();
    ASSERT_FALSE(list.drawn.empty());
    EXPECT_EQ(list.drawn.front().item, 4u);
}

TEST_F(ListBox, InvalidIndexesGiveLbErr) {
    CString text;
    RECT rect;
    char16_t buffer[16];
    // -1 and 10 lie just outside 0..9. The cast passes -1 as a WPARAM with all bits set.
    for (const int index : {-1, 10, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(list.SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)), LB_ERR);
        EXPECT_EQ(list.GetTextLen(index), LB_ERR);
        EXPECT_EQ(list.SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(index)), LB_ERR);
        EXPECT_EQ(list.SetItemData(index, 1), LB_ERR);
        EXPECT_EQ(list.SetTopIndex(index), LB_ERR);
        EXPECT_EQ(list.GetItemRect(index, &rect), LB_ERR);
        // GetText's result is not checked; only the text left empty is.
        list.GetText(index, text);
        EXPECT_TRUE(text.IsEmpty());
    }
    // 11 lies beyond the ten items.
    EXPECT_EQ(list.InsertString(11, u"x"), LB_ERR);
    // A zero item height is refused.
    EXPECT_EQ(list.SetItemHeight(0, 0), LB_ERR);
    list.SetCurSel(4);
    // A refused selection keeps the old one.
    EXPECT_EQ(list.SetCurSel(10), LB_ERR);
    EXPECT_EQ(list.GetCurSel(), 4);
    // -1 clears the selection and still answers LB_ERR, as in Win32.
    EXPECT_EQ(list.SetCurSel(-1), LB_ERR);
    EXPECT_EQ(list.GetCurSel(), -1);
    // A valid index still works after all the refused calls, and the count stays ten.
    list.GetText(3, text);
    EXPECT_EQ(text, CString(u"item 3"));
    EXPECT_EQ(list.GetCount(), 10);
}

}  // namespace
