// Tree views: item order, expansion and its notifications, selection, hit
// tests, drag detection, keys, deleting inside notifications, painting and
// scrolling.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include "WindowTestSupport.h"
#include "platform_gui/ui/CTreeCtrl.h"
#include "platform_gui/ui/PaintDC.h"
#include "platform_gui/ui/SystemMetrics.h"

namespace {

using testsupport::RecordingWnd;

struct Notice {
    UINT code;
    UINT action;
    HTREEITEM item;  // itemNew
    HTREEITEM old;   // itemOld
    bool operator==(const Notice&) const = default;
};

// A tree that records what it is told about itself (reflected first) and
// the TVM_* messages its handlers see.
class TestTree : public CTreeCtrl {
public:
    std::vector<Notice> notices;
    std::vector<std::pair<UINT, HTREEITEM>> requests;
    // Answers a reflected TVN_*; none leaves it to the default.
    std::function<std::optional<LRESULT>(NMTREEVIEWW&)> answer;
    // Answers TVM_EXPAND itself; none lets the tree expand.
    std::function<std::optional<LRESULT>(HTREEITEM, UINT)> onExpand;

    std::vector<Notice> only(std::initializer_list<UINT> codes) const {
        return testsupport::withCodes(notices, codes);
    }

protected:
    // Every TVM_EXPAND, TVM_SELECTITEM and TVM_ENSUREVISIBLE is logged before any handling, so
    // `requests` also lists the expansions that `onExpand` then swallows. Returning TRUE means the
    // message is handled and `*result` holds the answer.
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (message == TVM_EXPAND || message == TVM_SELECTITEM || message == TVM_ENSUREVISIBLE)
            requests.emplace_back(message, reinterpret_cast<HTREEITEM>(lParam));
        // An answered TVM_EXPAND never reaches CTreeCtrl. The tree's own state and notifications
        // then stay untouched, as if the subclass had refused it.
        if (message == TVM_EXPAND && onExpand) {
            if (const auto answered = onExpand(reinterpret_cast<HTREEITEM>(lParam), static_cast<UINT>(wParam))) {
                *result = *answered;
                return TRUE;
            }
        }
        // Anything other than a reflected WM_NOTIFY, including a TVM_EXPAND that `onExpand` let
        // through, gets the tree's normal handling.
        if (message != WM_REFLECT_BASE + WM_NOTIFY) return CTreeCtrl::OnWndMsg(message, wParam, lParam, result);
        auto& header = *reinterpret_cast<NMHDR*>(lParam);
        // Only the TVN_* codes carry an NMTREEVIEW.
        if (header.code > TVN_FIRST || header.code < TVN_FIRST - 99) {
            notices.push_back(Notice{header.code, 0, nullptr, nullptr});
            return FALSE;
        }
        // NMHDR is the first member of NMTREEVIEWW, so for a TVN_* code the same address can be
        // read as the whole structure.
        auto& change = reinterpret_cast<NMTREEVIEWW&>(header);
        notices.push_back(Notice{header.code, change.action, change.itemNew.hItem, change.itemOld.hItem});
        const auto answered = answer ? answer(change) : std::nullopt;
        // Without an answer the notification is left unhandled, so the tree goes on as it would
        // with no handler.
        if (!answered) return FALSE;
        *result = *answered;
        return TRUE;
    }
};

constexpr DWORD kLines = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT;

class TreeView : public ::testing::Test {
protected:
    RecordingWnd parent;
    TestTree tree;

    // Both ASSERTs return only from make itself, so a failed create lets the test body run on and
    // fail on its own.
    void make(DWORD style = kLines, int height = 200) {
        ASSERT_TRUE(parent.createPopup(CRect(0, 0, 400, 400)));
        ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | style, CRect(10, 10, 210, 10 + height), &parent, 9));
    }
    // Text and LPARAM are stored; the image arguments are all 0.
    HTREEITEM add(const char16_t* text, HTREEITEM under = TVI_ROOT, HTREEITEM after = TVI_LAST, LPARAM data = 0) {
        return tree.InsertItem(TVIF_TEXT | TVIF_PARAM, text, 0, 0, 0, 0, data, under, after);
    }
    // An item that shows a button before it has children.
    HTREEITEM addFolder(const char16_t* text, HTREEITEM under = TVI_ROOT) {
        TVINSERTSTRUCTW insert;
        insert.hParent = under;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_CHILDREN;
        insert.item.pszText = const_cast<LPWSTR>(text);
        // cChildren = 1 makes the tree draw a button and accept an expansion while the item has no
        // child items yet.
        insert.item.cChildren = 1;
        return tree.InsertItem(&insert);
    }
    // Lists the direct children's texts in sibling order; grandchildren are not visited.
    std::vector<CString> children(HTREEITEM under) {
        std::vector<CString> texts;
        for (HTREEITEM item = tree.GetChildItem(under); item; item = tree.GetNextSiblingItem(item))
            texts.push_back(tree.GetItemText(item));
        return texts;
    }
    // FALSE asks for the whole row; `label` below passes TRUE for just the text's rectangle. Both
    // record a failure, not an abort, when the item has no rectangle.
    CRect line(HTREEITEM item) {
        CRect rect;
        EXPECT_TRUE(tree.GetItemRect(item, &rect, FALSE));
        return rect;
    }
    CRect label(HTREEITEM item) {
        CRect rect;
        EXPECT_TRUE(tree.GetItemRect(item, &rect, TRUE));
        return rect;
    }
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QWidget* widget = platform::gui::windowWidget(tree);
        // The local position goes to the tree's widget and the global one is mapped through that
        // widget, so hit tests see tree client coordinates.
        QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    }
    void click(QPoint at) {
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    // An lParam of 1 is a repeat count of one, with no other key flags.
    void key(UINT vk) { tree.SendMessage(WM_KEYDOWN, vk, 1); }
    COLORREF pixel(int x, int y) {
        // Reads the screen DC of the tree, so the result depends on what was last painted, not on
        // a fresh paint.
        const HDC dc = ::GetDC(tree);
        const COLORREF c = GetPixel(dc, x, y);
        ::ReleaseDC(tree, dc);
        return c;
    }
};

// ---- items ----

TEST_F(TreeView, InsertsFirstLastAndAfterAnItem) {
    make();
    const HTREEITEM root = add(u"root");
    const HTREEITEM b = add(u"b", root);
    add(u"a", root, TVI_FIRST);
    add(u"d", root, TVI_LAST);
    add(u"c", root, b);
    // Trace: b is appended, a goes first, d last, and c right after b, giving a, b, c, d.
    EXPECT_EQ(children(root), (std::vector<CString>{u"a", u"b", u"c", u"d"}));
    EXPECT_EQ(tree.GetParentItem(b), root);
    EXPECT_EQ(tree.GetParentItem(root), nullptr);
    EXPECT_EQ(tree.GetRootItem(), root);
    EXPECT_EQ(tree.GetChildItem(TVI_ROOT), root);
    // An item to insert after must be a child of the parent.
    EXPECT_EQ(add(u"x", TVI_ROOT, b), nullptr);
    EXPECT_TRUE(tree.ItemHasChildren(root));
    EXPECT_FALSE(tree.ItemHasChildren(b));
}

TEST_F(TreeView, DeletedAndUnknownHandlesAreRefused) {
    make();
    const HTREEITEM root = add(u"root", TVI_ROOT, TVI_LAST, 5);
    const HTREEITEM gone = add(u"gone", root, TVI_LAST, 7);
    const HTREEITEM below = add(u"below", gone);
    ASSERT_TRUE(tree.DeleteItem(gone));
    // A handle the tree never returned, checked alongside one deleted item and one deleted along
    // with its parent.
    const HTREEITEM madeUp = reinterpret_cast<HTREEITEM>(uintptr_t{0x7777777});
    for (const HTREEITEM item : {gone, below, madeUp}) {
        SCOPED_TRACE(reinterpret_cast<uintptr_t>(item));
        CRect rect;
        EXPECT_FALSE(tree.DeleteItem(item));
        // Every accessor answers a bad handle with 0, an empty string, false or null rather than
        // touching memory.
        EXPECT_EQ(tree.GetItemData(item), 0u);
        EXPECT_FALSE(tree.SetItemData(item, 1));
        EXPECT_EQ(tree.GetItemText(item), CString(u""));
        EXPECT_EQ(tree.GetItemState(item, 0xFFFF), 0u);
        EXPECT_FALSE(tree.SetItemState(item, TVIS_EXPANDED, TVIS_EXPANDED));
        EXPECT_FALSE(tree.Expand(item, TVE_EXPAND));
        EXPECT_FALSE(tree.SelectItem(item));
        EXPECT_FALSE(tree.EnsureVisible(item));
        EXPECT_FALSE(tree.GetItemRect(item, &rect, TRUE));
        EXPECT_EQ(tree.GetChildItem(item), nullptr);
        EXPECT_EQ(tree.GetNextSiblingItem(item), nullptr);
        EXPECT_EQ(tree.GetNextVisibleItem(item), nullptr);
        EXPECT_EQ(tree.InsertItem(u"x", item), nullptr);
    }
    EXPECT_EQ(tree.GetItemData(root), 5u);
    // Deleting `gone` also removed `below`, so root is left with no children.
    EXPECT_EQ(tree.GetChildItem(root), nullptr);
    ASSERT_TRUE(tree.DeleteAllItems());
    EXPECT_EQ(tree.GetRootItem(), nullptr);
    // A handle from before DeleteAllItems reads as empty, like any deleted one.
    EXPECT_EQ(tree.GetItemText(root), CString(u""));
}

TEST_F(TreeView, StateImageIndexRoundTripsBesideTheOtherBits) {
    make();
    const HTREEITEM root = add(u"root");
    const HTREEITEM child = add(u"child", root);
    // 15 is the largest index the four state-image bits hold, and 0 clears them. The loop ends on
    // 1, which the check below expects to survive.
    for (const UINT image : {3u, 0u, 15u, 1u}) {
        ASSERT_TRUE(tree.SetItemState(root, INDEXTOSTATEIMAGEMASK(image), TVIS_STATEIMAGEMASK));
        EXPECT_EQ(tree.GetItemState(root, TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(image));
    }
    // TVIS_EXPANDED set directly shows the children, without notifications.
    ASSERT_TRUE(tree.SetItemState(root, TVIS_EXPANDED, TVIS_EXPANDED));
    // Only the expanded bit and the last state image show. TVIS_EXPANDEDONCE is absent because
    // setting the state bypasses an expansion.
    EXPECT_EQ(tree.GetItemState(root, 0xFFFF), TVIS_EXPANDED | INDEXTOSTATEIMAGEMASK(1));
    EXPECT_EQ(tree.GetNextVisibleItem(root), child);
    EXPECT_TRUE(tree.notices.empty());
}

// ---- expansion ----

TEST_F(TreeView, AButtonWithoutChildrenExpandsIntoWhatTheHandlerInserts) {
    make();
    const HTREEITEM folder = addFolder(u"folder");
    const HTREEITEM after = add(u"after");
    ASSERT_TRUE(tree.ItemHasChildren(folder));
    int childrenCount = -1;
    tree.answer = [&](NMTREEVIEWW& change) -> std::optional<LRESULT> {
        if (change.hdr.code != TVN_ITEMEXPANDING) return std::nullopt;
        // Arrives as 1, the cChildren that addFolder stored, since the folder has no real children
        // yet.
        childrenCount = change.itemNew.cChildren;
        EXPECT_EQ(change.itemNew.mask & TVIF_CHILDREN, TVIF_CHILDREN);
        add(u"one", change.itemNew.hItem);
        add(u"two", change.itemNew.hItem);
        // FALSE lets the expansion go on; the two items added here are what it then shows.
        return FALSE;
    };
    const CRect row = line(folder);
    UINT flags = 0;
    // x = 9 is the middle of the first 19-pixel indent column, where a root item's button sits.
    const QPoint button(19 / 2, row.CenterPoint().y);
    EXPECT_EQ(tree.HitTest(POINT{button.x(), button.y()}, &flags), folder);
    EXPECT_EQ(flags, TVHT_ONITEMBUTTON);
    click(button);
    EXPECT_EQ(childrenCount, 1);
    EXPECT_EQ(tree.only({TVN_ITEMEXPANDING, TVN_ITEMEXPANDED}),
              (std::vector<Notice>{{TVN_ITEMEXPANDING, TVE_EXPAND, folder, nullptr},
                                   {TVN_ITEMEXPANDED, TVE_EXPAND, folder, nullptr}}));
    EXPECT_EQ(tree.GetItemState(folder, TVIS_EXPANDED | TVIS_EXPANDEDONCE), TVIS_EXPANDED | TVIS_EXPANDEDONCE);
    const HTREEITEM one = tree.GetNextVisibleItem(folder);
    EXPECT_EQ(tree.GetItemText(one), CString(u"one"));
    // `after` moves down by the folder's row plus the two inserted children, three rows from the
    // folder's top.
    EXPECT_EQ(line(after).top, row.top + 3 * row.Height());
    // The button's press selects nothing.
    EXPECT_EQ(tree.GetSelectedItem(), nullptr);
}

TEST_F(TreeView, ExpandByMessageNotifiesOnlyUntilTheItemHasExpandedOnce) {
    make();
    const HTREEITEM folder = add(u"folder");
    add(u"child", folder);
    EXPECT_TRUE(tree.Expand(folder, TVE_EXPAND));
    // The first Expand of an item with real children sends both TVN_ITEMEXPANDING and
    // TVN_ITEMEXPANDED.
    EXPECT_EQ(tree.only({TVN_ITEMEXPANDING, TVN_ITEMEXPANDED}).size(), 2u);
    tree.notices.clear();
    EXPECT_TRUE(tree.Expand(folder, TVE_COLLAPSE));
    // Once TVIS_EXPANDEDONCE is set, collapse and toggle change the state silently; the toggle
    // re-expands it.
    EXPECT_TRUE(tree.Expand(folder, TVE_TOGGLE));
    EXPECT_EQ(tree.GetItemState(folder, TVIS_EXPANDED), TVIS_EXPANDED);
    // Expanding an expanded item changes nothing and returns FALSE.
    EXPECT_FALSE(tree.Expand(folder, TVE_EXPAND));  // already expanded
    EXPECT_TRUE(tree.notices.empty());
    // Input always asks.
    tree.SelectItem(folder);
    // The keypad minus collapses the selected item and sends both notices, although the item has
    // expanded once.
    key(VK_SUBTRACT);
    EXPECT_EQ(tree.only({TVN_ITEMEXPANDING, TVN_ITEMEXPANDED}),
              (std::vector<Notice>{{TVN_ITEMEXPANDING, TVE_COLLAPSE, folder, nullptr},
                                   {TVN_ITEMEXPANDED, TVE_COLLAPSE, folder, nullptr}}));
}

TEST_F(TreeView, AVetoedExpansionLeavesTheItemCollapsed) {
    make();
    const HTREEITEM folder = addFolder(u"folder");
    tree.answer = [](NMTREEVIEWW& change) -> std::optional<LRESULT> {
        // TRUE from TVN_ITEMEXPANDING vetoes the expansion.
        if (change.hdr.code == TVN_ITEMEXPANDING) return TRUE;
        return std::nullopt;
    };
    EXPECT_FALSE(tree.Expand(folder, TVE_EXPAND));
    // All state bits are clear, TVIS_EXPANDEDONCE included, which is why the next Expand notifies
    // again.
    EXPECT_EQ(tree.GetItemState(folder, 0xFFFF), 0u);
    EXPECT_EQ(tree.only({TVN_ITEMEXPANDING, TVN_ITEMEXPANDED}),
              (std::vector<Notice>{{TVN_ITEMEXPANDING, TVE_EXPAND, folder, nullptr}}));
    // Still never expanded: the next Expand asks again.
    tree.answer = nullptr;
    EXPECT_TRUE(tree.Expand(folder, TVE_EXPAND));
    // Two in total: the vetoed one above and the one for this successful expansion.
    EXPECT_EQ(tree.only({TVN_ITEMEXPANDING}).size(), 2u);
}

TEST_F(TreeView, ASubclassSeesExpandSelectAndEnsureVisibleAsMessages) {
    make();
    const HTREEITEM kept = add(u"kept");
    const HTREEITEM child = add(u"child", kept);
    const HTREEITEM open = add(u"open");
    add(u"inside", open);
    tree.onExpand = [&](HTREEITEM item, UINT) -> std::optional<LRESULT> {
        // FALSE answers for `kept` without expanding it; `open` falls through to the tree.
        if (item == kept) return FALSE;
        return std::nullopt;
    };
    EXPECT_FALSE(tree.Expand(kept, TVE_EXPAND));
    EXPECT_TRUE(tree.Expand(open, TVE_EXPAND));
    EXPECT_EQ(tree.GetItemState(kept, TVIS_EXPANDED), 0u);
    EXPECT_EQ(tree.GetItemState(open, TVIS_EXPANDED), TVIS_EXPANDED);
    // Only `open` is notified, since `kept` never reached the tree.
    EXPECT_EQ(tree.only({TVN_ITEMEXPANDING}), (std::vector<Notice>{{TVN_ITEMEXPANDING, TVE_EXPAND, open, nullptr}}));
    tree.EnsureVisible(child);
    tree.SelectItem(child);
    // EnsureVisible expands `kept` internally, so no second TVM_EXPAND for it appears after the
    // first.
    EXPECT_EQ(tree.requests,
              (std::vector<std::pair<UINT, HTREEITEM>>{
                  {TVM_EXPAND, kept}, {TVM_EXPAND, open}, {TVM_ENSUREVISIBLE, child}, {TVM_SELECTITEM, child}}));
    // Showing the child expands its parent inside the tree, not by message.
    EXPECT_EQ(tree.GetItemState(kept, TVIS_EXPANDED), TVIS_EXPANDED);
}

// ---- geometry ----

TEST_F(TreeView, HitTestsFindThePartsOfADeepItem) {
    make();
    CImageList icons, states;
    ASSERT_TRUE(icons.Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 2));
    // Both lists hold 16-pixel images, which are the two 16s in the label offset below.
    ASSERT_TRUE(states.Create(16, 16, ILC_COLOR32 | ILC_MASK, 4, 2));
    tree.SetImageList(&icons, TVSIL_NORMAL);
    tree.SetImageList(&states, TVSIL_STATE);
    const HTREEITEM top = add(u"top");
    const HTREEITEM middle = add(u"middle", top);
    const HTREEITEM deep = addFolder(u"deep item", middle);
    tree.SetItemState(deep, INDEXTOSTATEIMAGEMASK(2), TVIS_STATEIMAGEMASK);
    // Expands `top` and `middle` so `deep` has a row to measure.
    tree.EnsureVisible(deep);
    const CRect text = label(deep);
    const int y = line(deep).CenterPoint().y;
    // Two indent columns, the button's, the state image, the icon and a pixel.
    EXPECT_EQ(text.left, 3 * 19 + 16 + 16 + 1);
    struct Case {
        int x;
        UINT flags;
    };
    // Trace, left to right: x = 5 is in the first indent column; 47 is the middle of deep's button
    // column; 60 is in the state image from 57; 76 is in the icon from 73; then the label and the
    // space right of it.
    for (const Case c : {Case{5, TVHT_ONITEMINDENT}, Case{2 * 19 + 9, TVHT_ONITEMBUTTON},
                         Case{3 * 19 + 3, TVHT_ONITEMSTATEICON}, Case{3 * 19 + 16 + 3, TVHT_ONITEMICON},
                         Case{text.left + 3, TVHT_ONITEMLABEL}, Case{text.right + 3, TVHT_ONITEMRIGHT}}) {
        SCOPED_TRACE(c.x);
        UINT flags = 0;
        EXPECT_EQ(tree.HitTest(POINT{c.x, y}, &flags), deep);
        EXPECT_EQ(flags, c.flags);
    }
    UINT flags = 0;
    // `deep` is the last visible row, since it has no children and is not expanded, so the pixel
    // below it hits nothing.
    EXPECT_EQ(tree.HitTest(POINT{50, line(deep).bottom + 1}, &flags), nullptr);
    EXPECT_EQ(flags, TVHT_NOWHERE);
    // Without a state image, the icon moves into its place.
    tree.SetItemState(deep, 0, TVIS_STATEIMAGEMASK);
    // 3 * 19 + 16 + 1 = 74: one 16-pixel image fewer than before.
    EXPECT_EQ(label(deep).left, 3 * 19 + 16 + 1);
    // An item inside a collapsed parent has no rectangle.
    tree.Expand(top, TVE_COLLAPSE);
    CRect rect;
    // Collapsing `top` hides `deep`, so GetItemRect fails instead of returning an off-screen
    // rectangle.
    EXPECT_FALSE(tree.GetItemRect(deep, &rect, TRUE));
}

// ---- input ----

TEST_F(TreeView, ADragBeginsOnlyBeyondTheDragRectangle) {
    struct Case {
        int moved;
        bool drags;
    };
    // A move of 2 pixels must stay inside the drag rectangle and 6 must leave it. A fresh owner
    // and tree per case keep notices, selection and capture from carrying over.
    for (const Case c : {Case{2, false}, Case{6, true}}) {
        SCOPED_TRACE(c.moved);
        RecordingWnd owner;
        TestTree items;
        ASSERT_TRUE(owner.createPopup(CRect(0, 0, 300, 300)));
        ASSERT_TRUE(items.Create(WS_CHILD | WS_VISIBLE | kLines, CRect(0, 0, 200, 200), &owner, 3));
        items.InsertItem(u"first");
        const HTREEITEM second = items.InsertItem(u"second");
        CRect text;
        ASSERT_TRUE(items.GetItemRect(second, &text, TRUE));
        const QPoint at(text.CenterPoint().x, text.CenterPoint().y);
        QWidget* widget = platform::gui::windowWidget(items);
        auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
            QMouseEvent event(type, QPointF(p), QPointF(widget->mapToGlobal(p)), button, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &event);
        };
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, at + QPoint(c.moved, 0), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, at + QPoint(c.moved, 0), Qt::LeftButton, Qt::NoButton);
        if (c.drags) {
            // A drag sends TVN_BEGINDRAG alone, with no action, and neither clicks nor selects.
            EXPECT_EQ(items.only({TVN_BEGINDRAG, NM_CLICK, TVN_SELCHANGED}),
                      (std::vector<Notice>{{TVN_BEGINDRAG, 0, second, nullptr}}));
            EXPECT_EQ(items.GetSelectedItem(), nullptr);
        } else {
            // The click is told before the selection moves.
            EXPECT_EQ(
                items.only({TVN_BEGINDRAG, NM_CLICK, TVN_SELCHANGED}),
                (std::vector<Notice>{{NM_CLICK, 0, nullptr, nullptr}, {TVN_SELCHANGED, TVC_BYMOUSE, second, nullptr}}));
            EXPECT_EQ(items.GetSelectedItem(), second);
        }
        // The press captures the mouse, and the release must give capture up on both paths.
        EXPECT_EQ(GetCapture(), nullptr);
    }
}

TEST_F(TreeView, KeysMoveExpandAndCollapseAsTheNativeTree) {
    make();
    const HTREEITEM a = add(u"a");
    const HTREEITEM a1 = add(u"a1", a);
    const HTREEITEM a2 = add(u"a2", a);
    const HTREEITEM b = add(u"b");
    tree.SelectItem(a);
    struct Case {
        UINT vk;
        HTREEITEM selected;
        bool aExpanded;
    };
    // Trace: Right expands collapsed a, then moves to a1. End goes to b, the last visible row.
    // Left collapses expanded a, but from child a1 only moves to a. Down from a skips hidden
    // children to b. With all rows on screen, Next and Prior reach b and a.
    const std::vector<Case> cases = {
        {VK_RIGHT, a, true},    {VK_RIGHT, a1, true},     {VK_DOWN, a2, true}, {VK_END, b, true},
        {VK_HOME, a, true},     {VK_LEFT, a, false},      {VK_ADD, a, true},   {VK_DOWN, a1, true},
        {VK_LEFT, a, true},     {VK_OEM_MINUS, a, false}, {VK_DOWN, b, false}, {VK_UP, a, false},
        {VK_OEM_PLUS, a, true}, {VK_NEXT, b, true},       {VK_PRIOR, a, true}, {VK_SUBTRACT, a, false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        key(cases[i].vk);
        EXPECT_EQ(tree.GetSelectedItem(), cases[i].selected);
        EXPECT_EQ(tree.GetItemState(a, TVIS_EXPANDED) != 0, cases[i].aExpanded);
    }
    // Collapsing the parent of the selection selects the parent.
    tree.Expand(a, TVE_EXPAND);
    tree.SelectItem(a2);
    tree.notices.clear();
    tree.Expand(a, TVE_COLLAPSE);
    EXPECT_EQ(tree.GetSelectedItem(), a);
    // The selection moves to a with TVC_UNKNOWN, since neither mouse nor keyboard caused it, and
    // a2 is reported as the old item.
    EXPECT_EQ(tree.only({TVN_SELCHANGED}), (std::vector<Notice>{{TVN_SELCHANGED, TVC_UNKNOWN, a, a2}}));
}

TEST_F(TreeView, ADoubleClickTogglesTheItem) {
    make();
    const HTREEITEM folder = add(u"folder");
    add(u"child", folder);
    const QPoint at(label(folder).CenterPoint().x, label(folder).CenterPoint().y);
    click(at);
    // The second press at the same point follows the click closely enough to count as a double
    // click.
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(tree.only({NM_DBLCLK}).size(), 1u);
    // One NM_DBLCLK, and the folder goes from collapsed to expanded.
    EXPECT_EQ(tree.GetItemState(folder, TVIS_EXPANDED), TVIS_EXPANDED);
}

TEST_F(TreeView, ARightClickAndTheFocusLeavingAreToldWithoutMovingTheSelection) {
    make();
    const HTREEITEM first = add(u"first");
    const HTREEITEM second = add(u"second");
    tree.SelectItem(first);
    const QPoint at(label(second).CenterPoint().x, label(second).CenterPoint().y);
    mouse(QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
    mouse(QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
    // The right press takes the focus but leaves the selection alone.
    EXPECT_EQ(::GetFocus(), tree.m_hWnd);
    parent.SetFocus();
    EXPECT_EQ(tree.only({NM_RCLICK, NM_KILLFOCUS}),
              (std::vector<Notice>{{NM_RCLICK, 0, nullptr, nullptr}, {NM_KILLFOCUS, 0, nullptr, nullptr}}));
    EXPECT_EQ(tree.GetSelectedItem(), first);
}

// ---- deleting inside notifications ----

TEST_F(TreeView, AnItemDeletedInsideItsOwnNotificationGoesWhenItReturns) {
    // One fresh tree per notification, so each case starts from the same four items and an empty
    // selection.
    for (const UINT during : {TVN_SELCHANGING, TVN_SELCHANGED, TVN_ITEMEXPANDING, TVN_ITEMEXPANDED}) {
        SCOPED_TRACE(during);
        RecordingWnd owner;
        TestTree items;
        ASSERT_TRUE(owner.createPopup(CRect(0, 0, 300, 300)));
        ASSERT_TRUE(items.Create(WS_CHILD | WS_VISIBLE | kLines, CRect(0, 0, 200, 200), &owner, 3));
        const HTREEITEM first = items.InsertItem(u"first");
        const HTREEITEM doomed = items.InsertItem(u"doomed");
        const HTREEITEM child = items.InsertItem(u"child", doomed);
        const HTREEITEM last = items.InsertItem(u"last");
        bool stillThere = false;
        items.answer = [&](NMTREEVIEWW& change) -> std::optional<LRESULT> {
            // Acts only on the chosen notification about `doomed`; other notices and items pass
            // unanswered.
            if (change.hdr.code != during || change.itemNew.hItem != doomed) return std::nullopt;
            EXPECT_TRUE(items.DeleteItem(doomed));
            // Read inside the handler, after DeleteItem: the subtree must still answer until the
            // notification returns.
            stillThere = items.GetItemText(child) == CString(u"child");
            return std::nullopt;
        };
        const bool selecting = during == TVN_SELCHANGING || during == TVN_SELCHANGED;
        if (selecting) {
            items.SelectItem(doomed);
        } else {
            items.Expand(doomed, TVE_EXPAND);
        }
        // The tree kept `child` alive while the handler ran.
        EXPECT_TRUE(stillThere);
        EXPECT_EQ(items.GetItemText(doomed), CString(u""));
        EXPECT_EQ(items.GetItemText(child), CString(u""));
        EXPECT_EQ(items.GetNextSiblingItem(first), last);
        // A deleted selection passes to the next sibling.
        EXPECT_EQ(items.GetSelectedItem(), during == TVN_SELCHANGED ? last : nullptr);
        // Only for TVN_ITEMEXPANDING is there a follow-up to rule out, a TVN_ITEMEXPANDED for the
        // deleted item. The other cases filter on code 0 and find nothing.
        EXPECT_TRUE(items.only({during == TVN_ITEMEXPANDING ? TVN_ITEMEXPANDED : 0u}).empty());
        // Repaints after the deletion so painting also runs with the removed items.
        items.RedrawWindow();
    }
}

// ---- painting ----

class TreePicture : public TreeView {
protected:
    HTREEITEM top = nullptr, inner = nullptr, sibling = nullptr;

    // Four visible rows in order: Top, Inner, Leaf, Sibling. Inner is selected while the tree does
    // not have the focus.
    void SetUp() override {
        make();
        top = add(u"Top");
        inner = add(u"Inner", top);
        add(u"Leaf", inner);
        sibling = add(u"Sibling");
        tree.Expand(top, TVE_EXPAND);
        tree.Expand(inner, TVE_EXPAND);
        tree.SelectItem(inner);
        tree.RedrawWindow();
    }
};

TEST_F(TreePicture, TheBackgroundIsExactlyTheWindowColour) {
    const int height = line(top).Height();
    // The dotted lines below use the (x + y) % 2 parity, which an even row height keeps aligned
    // from row to row.
    EXPECT_EQ(height % 2, 0);
    CRect client;
    tree.GetClientRect(&client);
    // Between the rows, right of every label, and below the last row.
    for (int row = 0; row < 4; ++row) {
        // The top pixel of each row must be exactly white from x = 58 to the right edge.
        for (int x = 2 * 19 + 20; x < client.right; ++x) ASSERT_EQ(pixel(x, row * height), 0xFFFFFFu) << x;
    }
    for (int y = 4 * height; y < client.bottom; ++y) {
        for (int x = 0; x < client.right; ++x) ASSERT_EQ(pixel(x, y), 0xFFFFFFu) << x << "," << y;
    }
    // The selection shows while the tree has the focus.
    const CPoint inSelection(label(inner).left + 1, line(inner).top);
    // Without the focus, the selected label is painted like the background.
    EXPECT_EQ(pixel(inSelection.x, inSelection.y), 0xFFFFFFu);
    tree.SetFocus();
    // UpdateWindow forces the repaint the focus change asked for before the pixel is read.
    tree.UpdateWindow();
    EXPECT_EQ(pixel(inSelection.x, inSelection.y), GetSysColor(COLOR_HIGHLIGHT));
}

TEST_F(TreePicture, DottedLinesAreOnePixelWideWithoutBlending) {
    const COLORREF dot = GetSysColor(COLOR_GRAYTEXT), white = 0xFFFFFF;
    const int height = line(top).Height();
    // The roots' column joins Top to Sibling through the rows of Inner and
    // Leaf: alternate pixels, nothing beside them.
    const int x = 19 / 2;
    for (int y = height; y < 3 * height; ++y) {
        // At x = 9, y = 20 gives 29, odd, so white; y = 21 gives 30, even, so a dot.
        ASSERT_EQ(pixel(x, y), (x + y) % 2 == 0 ? dot : white) << y;
        ASSERT_EQ(pixel(x - 1, y), white) << y;
        ASSERT_EQ(pixel(x + 1, y), white) << y;
    }
    // Leaf's line across to its label, right of the column it hangs from.
    const int middle = 2 * height + height / 2, column = 2 * 19 + 19 / 2;
    // Runs from x = 48 to 56, stopping where Leaf's own column at 57 begins.
    for (int px = column + 1; px < 3 * 19; ++px) {
        ASSERT_EQ(pixel(px, middle), (px + middle) % 2 == 0 ? dot : white) << px;
        ASSERT_EQ(pixel(px, middle - 1), white) << px;
        ASSERT_EQ(pixel(px, middle + 1), white) << px;
    }
}

TEST_F(TreePicture, PaintingIntoAGivenDcGivesTheSamePixels) {
    CRect client;
    tree.GetClientRect(&client);
    CClientDC screen(&tree);
    CDC memory;
    memory.CreateCompatibleDC(&screen);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&screen, client.Width(), client.Height());
    CBitmap* old = memory.SelectObject(&bitmap);
    // The fill is a colour the tree never paints, so any pixel WM_PAINT leaves untouched differs
    // from the screen.
    memory.FillSolidRect(0, 0, client.Width(), client.Height(), RGB(9, 9, 9));
    // The DC travels in wParam, so the tree paints into it instead of its own window.
    tree.SendMessage(WM_PAINT, reinterpret_cast<WPARAM>(memory.m_hDC), 0);
    for (int y = 0; y < client.Height(); ++y) {
        for (int x = 0; x < client.Width(); ++x) ASSERT_EQ(memory.GetPixel(x, y), pixel(x, y)) << x << "," << y;
    }
    // The original bitmap goes back into the memory DC before both are destroyed.
    memory.SelectObject(old);
}

// ---- scrolling ----

TEST_F(TreeView, ScrollingCountsVisibleRows) {
    make(kLines);
    std::vector<HTREEITEM> roots;
    for (int i = 0; i < 30; ++i) roots.push_back(add(u"row"));
    // A child of a collapsed root, so it never counts as a visible row.
    add(u"hidden", roots[0]);
    // Ten rows and a part of one fit: the row height follows the font,
    // which is another face once a test in this process has installed the
    // program's fonts.
    const int row = line(roots[0]).Height();
    ASSERT_GT(row, 0);
    // 10 full rows plus 5 pixels: the page is 10 rows, and the scroll range ends at 30 - 10 = 20.
    tree.MoveWindow(10, 10, 200, 10 * row + 5);
    struct Case {
        const char* name;
        std::function<void()> scroll;
        int top;
    };
    // Trace: the thumb goes to 7, and 99 is clamped to 20. One wheel notch down moves 3 rows.
    // roots[25] becomes the tenth full row with row 16 on top.
    const std::vector<Case> cases = {
        {"line down", [&] { tree.SendMessage(WM_VSCROLL, SB_LINEDOWN); }, 1},
        {"page down", [&] { tree.SendMessage(WM_VSCROLL, SB_PAGEDOWN); }, 10},
        {"thumb", [&] { tree.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 7)); }, 7},
        {"beyond the end", [&] { tree.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 99)); }, 20},
        {"wheel notch", [&] { tree.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA))); }, 3},
        {"ensure visible", [&] { tree.EnsureVisible(roots[25]); }, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the top, so `top` is measured from row 0.
        tree.SendMessage(WM_VSCROLL, SB_TOP);
        c.scroll();
        EXPECT_EQ(tree.GetScrollPos(SB_VERT), c.top);
        // The scroll position is the index of the first visible row.
        EXPECT_EQ(tree.GetFirstVisibleItem(), roots[static_cast<size_t>(c.top)]);
    }
    EXPECT_EQ(tree.GetScrollLimit(SB_VERT), 20);
    SCROLLINFO info;
    info.fMask = SIF_ALL;
    ASSERT_TRUE(tree.GetScrollInfo(SB_VERT, &info));
    // nMax is the last row index (30 rows, 0 to 29), and nPage is the 10 whole rows that fit.
    EXPECT_EQ(info.nMax, 29);
    EXPECT_EQ(info.nPage, 10u);
    // Horizontal scrolling is in pixels, up to the widest label.
    tree.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 5));
    EXPECT_EQ(tree.GetScrollPos(SB_HORZ), 0) << "every label fits";
    tree.ShowScrollBar(SB_BOTH, FALSE);
    // Hiding the bars leaves the position of the last case, 16, in place.
    EXPECT_EQ(tree.GetScrollPos(SB_VERT), 16);
}

}  // namespace
