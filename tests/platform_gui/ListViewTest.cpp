// List views and their headers: custom draw, row height, state changes and
// their notifications, native input, scrolling, sorting, deleting.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include "WindowTestSupport.h"
#include "platform_gui/ui/CListCtrl.h"
#include "platform_gui/ui/PaintDC.h"
#include "platform_gui/ui/SystemMetrics.h"
#include "support/StringCopyAlarms.h"

namespace {

using testsupport::RecordingWnd;

// The row height the reflected WM_MEASUREITEM hands back. make() sizes the list for ten such rows
// plus 7 pixels.
constexpr int kRowHeight = 20;

// One notification as TestList saw it. Custom-draw notices and notices from other windows, such as
// the header, get item -1 and zero states.
struct Notice {
    UINT code;
    int item;
    UINT oldState;
    UINT newState;
    bool operator==(const Notice&) const = default;
};

// A list that records what it is told about itself (reflected first) and
// the messages its handlers see.
class TestList : public CListCtrl {
public:
    std::vector<Notice> notices;
    // Every message not caught as a measure or notify message, recorded before the base handler
    // runs. The input tests look for WM_LBUTTONDOWN and WM_LBUTTONUP here.
    std::vector<UINT> messages;
    // Answers a reflected notification; none leaves it to the default.
    std::function<std::optional<LRESULT>(NMHDR&)> answer;

    // Keeps the notices with the given codes, in their order.
    std::vector<Notice> only(std::initializer_list<UINT> codes) const {
        return testsupport::withCodes(notices, codes);
    }

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (message == WM_REFLECT_BASE + WM_MEASUREITEM) {
            // This is what gives each row its 20 pixels. Returning TRUE keeps the base handler
            // from measuring again.
            reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = kRowHeight;
            *result = TRUE;
            return TRUE;
        }
        // Its own notifications come back reflected; its header's come to it.
        if (message == WM_REFLECT_BASE + WM_NOTIFY || message == WM_NOTIFY) {
            auto& header = *reinterpret_cast<NMHDR*>(lParam);
            Notice notice{header.code, -1, 0, 0};
            // Only the list's own notices other than custom draw carry an NMLISTVIEW, so only
            // those are read as one.
            if (header.code != NM_CUSTOMDRAW && header.hwndFrom == m_hWnd) {
                const auto& change = *reinterpret_cast<NMLISTVIEW*>(lParam);
                notice = Notice{header.code, change.iItem, change.uOldState, change.uNewState};
            }
            notices.push_back(notice);
            const auto answered = answer ? answer(header) : std::nullopt;
            // With no answer set, or an answer of nullopt, returning FALSE lets the default
            // handling go on.
            if (!answered) return FALSE;
            *result = *answered;
            return TRUE;
        }
        messages.push_back(message);
        return CListCtrl::OnWndMsg(message, wParam, lParam, result);
    }
};

class ListView : public ::testing::Test {
protected:
    RecordingWnd parent;
    TestList list;

    // A list of 10 whole rows (plus 7 pixels) below its header.
    void make(DWORD style = LVS_SINGLESEL, int rows = 3) {
        // Two columns of 120 and 60 make each row 180 pixels wide. The notices are cleared at the
        // end, so those from inserting rows are not counted.
        ASSERT_TRUE(parent.createPopup(CRect(0, 0, 400, 400)));
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED | style,
                                CRect(10, 10, 210, 100), &parent, 7));
        list.InsertColumn(0, u"Name", LVCFMT_LEFT, 120);
        list.InsertColumn(1, u"Size", LVCFMT_LEFT, 60);
        // The height is fixed only now, once the header's height is known: the header plus 200
        // plus 7 gives ten whole rows and part of an eleventh.
        list.MoveWindow(10, 10, 200, headerHeight() + 10 * kRowHeight + 7);
        for (int i = 0; i < rows; ++i) add(i);
        list.notices.clear();
    }
    void add(int i) {
        // Rows are named "row A", "row B" and so on, with item data 100 + i. The tests use this
        // data to tell rows apart after scrolling, sorting and deleting.
        const std::u16string name = u"row " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
        list.InsertItem(LVIF_TEXT | LVIF_PARAM, i, name.c_str(), 0, 0, 0, 100 + i);
    }
    int headerHeight() {
        // The list lays its header out before it needs to know its rows' place.
        list.GetCountPerPage();
        CRect rect;
        list.GetHeaderCtrl()->GetWindowRect(&rect);
        return rect.Height();
    }
    CRect rowRect(int row) {
        CRect rect;
        EXPECT_TRUE(list.GetItemRect(row, &rect, LVIR_BOUNDS));
        return rect;
    }
    // Sends a Qt mouse event straight to the widget behind the window, at a point in widget
    // coordinates, with its screen point from mapToGlobal. sendEvent delivers it before returning.
    void mouse(HWND window, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QWidget* widget = platform::gui::windowWidget(window);
        QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    }
    // Sends a press and then a release, so no key is left down.
    void key(int qtKey) {
        QWidget* widget = platform::gui::windowWidget(list);
        QKeyEvent down(QEvent::KeyPress, qtKey, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &down);
        QKeyEvent up(QEvent::KeyRelease, qtKey, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &up);
    }
    COLORREF pixel(int x, int y) {
        const HDC dc = ::GetDC(list);
        const COLORREF c = GetPixel(dc, x, y);
        ::ReleaseDC(list, dc);
        return c;
    }
    QPoint labelPoint(int row) {
        const CRect r = rowRect(row);
        // A point 30 pixels into the row and at half its height, which lies within the first
        // column.
        return QPoint(r.left + 30, r.top + kRowHeight / 2);
    }
};

// ---- painting ----

TEST_F(ListView, CustomDrawAsksForExactlyTheVisibleRowsWithTheirBounds) {
    // Forty rows scrolled by five rows puts row 5 at the top.
    make(LVS_SINGLESEL, 40);
    list.Scroll(CSize(0, 5 * kRowHeight));
    std::vector<std::pair<int, CRect>> drawn;
    list.answer = [&](NMHDR& header) -> std::optional<LRESULT> {
        auto& draw = reinterpret_cast<NMLVCUSTOMDRAW&>(header);
        // Answering CDRF_NOTIFYITEMDRAW at prepaint is what makes the list send one item notice
        // per row.
        if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
        if (draw.nmcd.dwDrawStage != CDDS_ITEMPREPAINT) return std::nullopt;
        // Each item notice carries its row's data, 100 + row.
        EXPECT_EQ(draw.nmcd.lItemlParam, static_cast<LPARAM>(100 + draw.nmcd.dwItemSpec));
        drawn.emplace_back(static_cast<int>(draw.nmcd.dwItemSpec), CRect(draw.nmcd.rc));
        return std::nullopt;
    };
    list.RedrawWindow();
    // Rows 5 to 14 whole, row 15 in part.
    ASSERT_EQ(drawn.size(), 11u);
    for (size_t i = 0; i < drawn.size(); ++i) {
        SCOPED_TRACE(i);
        const int row = 5 + static_cast<int>(i);
        EXPECT_EQ(drawn[i].first, row);
        // Rows stack from just below the header, and each is 180 pixels wide, the two columns'
        // width.
        EXPECT_EQ(drawn[i].second, CRect(0, headerHeight() + static_cast<int>(i) * kRowHeight, 180,
                                         headerHeight() + static_cast<int>(i + 1) * kRowHeight));
        EXPECT_EQ(drawn[i].second, rowRect(row));
    }
    // The eleven item notices plus two more.
    EXPECT_EQ(list.only({NM_CUSTOMDRAW}).size(), 2u + 11u);
}

TEST_F(ListView, SkipDefaultKeepsTheOwnersPixelsAndAGivenDcIsPaintedInto) {
    make(LVS_SINGLESEL, 3);
    const COLORREF owner = RGB(0, 0xAA, 0);
    list.answer = [&](NMHDR& header) -> std::optional<LRESULT> {
        auto& draw = reinterpret_cast<NMLVCUSTOMDRAW&>(header);
        if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
        if (draw.nmcd.dwDrawStage != CDDS_ITEMPREPAINT || draw.nmcd.dwItemSpec != 1) return std::nullopt;
        platform::gui::fillSolidRect(draw.nmcd.hdc, draw.nmcd.rc, owner);
        // CDRF_SKIPDEFAULT leaves row 1 exactly as the owner filled it.
        return CDRF_SKIPDEFAULT;
    };
    list.RedrawWindow();
    const CRect second = rowRect(1), first = rowRect(0);
    EXPECT_EQ(pixel(second.left + 1, second.top + 1), owner);
    EXPECT_EQ(pixel(second.right - 2, second.bottom - 2), owner);
    // A row drawn by default has the list's text background.
    EXPECT_EQ(pixel(first.right - 2, first.top + 1), GetSysColor(COLOR_WINDOW));

    // Painting into a memory DC leaves the window's picture alone.
    CClientDC screen(&list);
    CDC memory;
    memory.CreateCompatibleDC(&screen);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&screen, 200, 300);
    CBitmap* old = memory.SelectObject(&bitmap);
    // A fill unlike both expected colours, so only pixels the list painted can match.
    memory.FillSolidRect(0, 0, 200, 300, RGB(9, 9, 9));
    list.notices.clear();
    list.SendMessage(WM_PAINT, reinterpret_cast<WPARAM>(memory.m_hDC), 0);
    EXPECT_EQ(memory.GetPixel(second.left + 1, second.top + 1), owner);
    EXPECT_EQ(memory.GetPixel(first.right - 2, first.top + 1), GetSysColor(COLOR_WINDOW));
    // All three rows are visible, so there are three item notices plus the two others.
    EXPECT_EQ(list.only({NM_CUSTOMDRAW}).size(), 2u + 3u);
    // Puts the DC's first bitmap back before the CBitmap and the CDC are destroyed.
    memory.SelectObject(old);
}

TEST_F(ListView, RowHeightComesFromTheReflectedMeasureItem) {
    make(LVS_SINGLESEL, 2);
    EXPECT_EQ(rowRect(0).Height(), kRowHeight);
    EXPECT_EQ(rowRect(1).top, rowRect(0).top + kRowHeight);
    // Ten rows per page; the extra 7 pixels make no whole row.
    EXPECT_EQ(list.GetCountPerPage(), 10);
}

TEST_F(ListView, ChildWindowsShowOverTheRows) {
    make(LVS_SINGLESEL, 3);
    RecordingWnd bar;
    const CRect cell = rowRect(1);
    // The child covers x 130 to 170 of row 1.
    ASSERT_TRUE(bar.createChild(list, CRect(cell.left + 130, cell.top, cell.left + 170, cell.bottom), 1));
    bar.handlers[WM_PAINT] = [&](WPARAM, LPARAM, LRESULT&) {
        CPaintDC dc(&bar);
        dc.FillSolidRect(0, 0, 40, kRowHeight, RGB(255, 0, 0));
        return true;
    };
    // grab paints the list with its children, so the red comes from the bar. x = 100, left of the
    // bar, shows the row's white.
    const QImage shown = platform::gui::windowWidget(list)->grab().toImage();
    EXPECT_EQ(shown.pixelColor(cell.left + 150, cell.top + 5), QColor(255, 0, 0));
    EXPECT_EQ(shown.pixelColor(cell.left + 100, cell.top + 5), QColor(255, 255, 255));
}

// ---- states ----

TEST_F(ListView, StateChangesByCodeAreOfferedThenReported) {
    make(LVS_SINGLESEL, 3);
    const UINT both = LVIS_SELECTED | LVIS_FOCUSED;
    ASSERT_TRUE(list.SetItemState(0, both, both));
    ASSERT_TRUE(list.SetItemState(2, both, both));
    // Row 0 gives up the focus, then the selection (single selection).
    EXPECT_EQ(list.only({LVN_ITEMCHANGING, LVN_ITEMCHANGED}),
              (std::vector<Notice>{{LVN_ITEMCHANGING, 0, 0, both},
                                   {LVN_ITEMCHANGED, 0, 0, both},
                                   {LVN_ITEMCHANGING, 0, both, LVIS_SELECTED},
                                   {LVN_ITEMCHANGED, 0, both, LVIS_SELECTED},
                                   {LVN_ITEMCHANGING, 0, LVIS_SELECTED, 0},
                                   {LVN_ITEMCHANGED, 0, LVIS_SELECTED, 0},
                                   {LVN_ITEMCHANGING, 2, 0, both},
                                   {LVN_ITEMCHANGED, 2, 0, both}}));
    EXPECT_EQ(list.GetItemState(2, 0xFFFF), both);
    POSITION position = list.GetFirstSelectedItemPosition();
    EXPECT_EQ(list.GetNextSelectedItem(position), 2);
    // The position ends up null right after row 2, so row 2 is the only selected row.
    EXPECT_EQ(position, nullptr);

    // A veto keeps the state; glow and state images are kept as set.
    list.answer = [](NMHDR& header) -> std::optional<LRESULT> {
        // Answering 1 to LVN_ITEMCHANGING vetoes the change.
        if (header.code == LVN_ITEMCHANGING) return 1;
        return std::nullopt;
    };
    EXPECT_FALSE(list.SetItemState(1, LVIS_GLOW, LVIS_GLOW));
    EXPECT_EQ(list.GetItemState(1, 0xFFFF), 0u);
    list.answer = nullptr;
    // Naming LVIS_STATEIMAGEMASK in the mask lets state-image index 2 be set along with the glow.
    EXPECT_TRUE(list.SetItemState(1, LVIS_GLOW | INDEXTOSTATEIMAGEMASK(2), LVIS_GLOW | LVIS_STATEIMAGEMASK));
    EXPECT_EQ(list.GetItemState(1, 0xFFFF), LVIS_GLOW | INDEXTOSTATEIMAGEMASK(2));
}

TEST_F(ListView, ARowDeletedInsideItsOwnChangeIsLeftAlone) {
    // Each pass uses a fresh owner and list, and deletes row 1 inside its own changing or changed
    // notice.
    for (const UINT during : {LVN_ITEMCHANGING, LVN_ITEMCHANGED}) {
        SCOPED_TRACE(during == LVN_ITEMCHANGING ? "changing" : "changed");
        RecordingWnd owner;
        TestList rows;
        ASSERT_TRUE(owner.createPopup(CRect(0, 0, 300, 300)));
        ASSERT_TRUE(rows.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 200, 200), &owner, 3));
        rows.InsertColumn(0, u"Name", LVCFMT_LEFT, 100);
        for (int i = 0; i < 3; ++i) rows.InsertItem(LVIF_PARAM, i, nullptr, 0, 0, 0, 100 + i);
        rows.answer = [&](NMHDR& header) -> std::optional<LRESULT> {
            const auto& change = reinterpret_cast<NMLISTVIEW&>(header);
            // Deletes only on row 1's notice, and only in the phase under test.
            if (header.code == during && change.iItem == 1) rows.DeleteItem(1);
            return std::nullopt;
        };
        rows.notices.clear();
        const UINT both = LVIS_SELECTED | LVIS_FOCUSED;
        // SetItemState reports success only when the row was deleted after the change had been
        // made.
        EXPECT_EQ(rows.SetItemState(1, both, both), during == LVN_ITEMCHANGED);
        ASSERT_EQ(rows.GetItemCount(), 2);
        for (int row = 0; row < 2; ++row) EXPECT_EQ(rows.GetItemState(row, 0xFFFF), 0u);
        // Row 1 is now the former row 2, with data 102 and its state untouched.
        EXPECT_EQ(rows.GetItemData(1), 102u);
        // A row deleted while changing gets no LVN_ITEMCHANGED.
        EXPECT_EQ(rows.only({LVN_ITEMCHANGED}).size(), during == LVN_ITEMCHANGED ? 1u : 0u);
        EXPECT_EQ(rows.only({LVN_DELETEITEM}), (std::vector<Notice>{{LVN_DELETEITEM, 1, 0, 0}}));
    }
}

TEST_F(ListView, InvalidRowsAndColumnsAreRefused) {
    make(LVS_SINGLESEL, 2);
    CRect rect;
    for (const int row : {-1, 2, 1000}) {
        SCOPED_TRACE(row);
        // In SetItemState, -1 addresses every row, so -2 stands for a negative row there. 2 equals
        // the row count.
        EXPECT_FALSE(list.SetItemState(row == -1 ? -2 : row, LVIS_SELECTED, LVIS_SELECTED));
        EXPECT_EQ(list.GetItemState(row, 0xFFFF), 0u);
        EXPECT_FALSE(list.DeleteItem(row));
        EXPECT_FALSE(list.SetItemText(row, 0, u"x"));
        EXPECT_FALSE(list.GetItemRect(row, &rect, LVIR_BOUNDS));
        EXPECT_EQ(list.GetItemData(row), 0u);
        EXPECT_FALSE(list.EnsureVisible(row, FALSE));
    }
    // Column 2 does not exist, since there are two columns.
    EXPECT_FALSE(list.SetItemText(0, 2, u"x"));
    EXPECT_FALSE(list.GetSubItemRect(0, 2, LVIR_BOUNDS, rect));
    EXPECT_EQ(list.GetItemText(0, 5), CString(u""));
    EXPECT_EQ(list.GetColumnWidth(2), 0);
    EXPECT_FALSE(list.SetColumnWidth(-1, 10));
    // A missing compare function is refused.
    EXPECT_FALSE(list.SortItems(nullptr, 0));
    HDITEMW item;
    item.mask = HDI_WIDTH;
    EXPECT_FALSE(list.GetHeaderCtrl()->GetItem(2, &item));
    // None of the refused calls added or removed a row.
    EXPECT_EQ(list.GetItemCount(), 2);
}

// ---- input ----

TEST_F(ListView, AClickOnRowTextSelectsAndSwallowsTheRelease) {
    make(LVS_SINGLESEL, 3);
    const QPoint at = labelPoint(1);
    mouse(list, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    // The press alone selects and focuses row 1.
    EXPECT_EQ(list.GetItemState(1, 0xFFFF), LVIS_SELECTED | LVIS_FOCUSED);
    mouse(list, QEvent::MouseMove, at + QPoint(2, 1), Qt::NoButton, Qt::LeftButton);
    mouse(list, QEvent::MouseButtonRelease, at + QPoint(2, 1), Qt::LeftButton, Qt::NoButton);
    // A non-negative result means the high bit is clear: the button reads as up even though no
    // WM_LBUTTONUP reached the list.
    EXPECT_GE(GetAsyncKeyState(VK_LBUTTON), 0);
    EXPECT_TRUE(std::find(list.messages.begin(), list.messages.end(), WM_LBUTTONDOWN) != list.messages.end());
    // The release is swallowed before the list's handlers see it.
    EXPECT_TRUE(std::find(list.messages.begin(), list.messages.end(), WM_LBUTTONUP) == list.messages.end());
    EXPECT_EQ(list.only({NM_CLICK, LVN_BEGINDRAG}), (std::vector<Notice>{{NM_CLICK, 1, 0, 0}}));
    EXPECT_EQ(list.only({LVN_ITEMCHANGED}),
              (std::vector<Notice>{{LVN_ITEMCHANGED, 1, 0, LVIS_SELECTED | LVIS_FOCUSED}}));
    // No mouse capture is left behind.
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ListView, APressMovedBeyondTheDragRectangleBeginsADrag) {
    make(LVS_SINGLESEL, 3);
    const QPoint at = labelPoint(2);
    mouse(list, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    // A move of exactly SM_CYDRAG down stays within the drag rectangle, so no drag begins.
    mouse(list, QEvent::MouseMove, at + QPoint(0, GetSystemMetrics(SM_CYDRAG)), Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(list.only({LVN_BEGINDRAG}).empty());
    // The move five pixels across from the press begins the drag on row 2.
    mouse(list, QEvent::MouseMove, at + QPoint(5, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(list.only({LVN_BEGINDRAG}), (std::vector<Notice>{{LVN_BEGINDRAG, 2, 0, 0}}));
    // The drag is the owner's now: the release reaches it.
    mouse(list, QEvent::MouseButtonRelease, at + QPoint(5, 0), Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(std::find(list.messages.begin(), list.messages.end(), WM_LBUTTONUP) != list.messages.end());
    EXPECT_TRUE(list.only({NM_CLICK}).empty());
    POINT cursor;
    ASSERT_TRUE(GetCursorPos(&cursor));
    const QPoint screen = platform::gui::windowWidget(list)->mapToGlobal(at + QPoint(5, 0));
    // The cursor sits at the release point, in screen coordinates.
    EXPECT_EQ(QPoint(cursor.x, cursor.y), screen);
}

TEST_F(ListView, GetCursorPosFollowsTheLastMove) {
    make(LVS_SINGLESEL, 1);
    for (const QPoint at : {QPoint(3, 40), QPoint(77, 61)}) {
        mouse(list, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        POINT cursor;
        ASSERT_TRUE(GetCursorPos(&cursor));
        EXPECT_EQ(QPoint(cursor.x, cursor.y), platform::gui::windowWidget(list)->mapToGlobal(at));
    }
    // A null pointer is refused.
    EXPECT_FALSE(GetCursorPos(nullptr));
}

TEST_F(ListView, RightPressSelectsTheRowAndTellsTheOwner) {
    make(LVS_SINGLESEL, 3);
    mouse(list, QEvent::MouseButtonPress, labelPoint(2), Qt::RightButton, Qt::RightButton);
    mouse(list, QEvent::MouseButtonRelease, labelPoint(2), Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(list.GetItemState(2, LVIS_SELECTED), LVIS_SELECTED);
    EXPECT_EQ(list.only({NM_RCLICK}), (std::vector<Notice>{{NM_RCLICK, 2, 0, 0}}));
}

TEST_F(ListView, SpaceTogglesTheFocusedRowsCheckAndArrowsMoveTheSelection) {
    make(LVS_SINGLESEL, 3);
    list.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    // With checkboxes on, each row starts with state image 1, unchecked.
    EXPECT_EQ(list.GetItemState(0, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
    list.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // Gives the list focus so the key events reach it.
    list.SetFocus();
    list.notices.clear();
    key(Qt::Key_Space);
    EXPECT_EQ(list.GetItemState(1, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2));
    const UINT both = LVIS_SELECTED | LVIS_FOCUSED;
    EXPECT_EQ(
        list.only({LVN_ITEMCHANGED}),
        (std::vector<Notice>{{LVN_ITEMCHANGED, 1, both | INDEXTOSTATEIMAGEMASK(1), both | INDEXTOSTATEIMAGEMASK(2)}}));
    key(Qt::Key_Space);
    EXPECT_EQ(list.GetItemState(1, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
    key(Qt::Key_Down);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 2);
    key(Qt::Key_Home);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 0);
    UINT flags = 0;
    // x = 5 hits the checkbox. x = 150 hits the label because of full-row select. x = 190 lies
    // past the 180 pixels of columns, so it hits no row.
    EXPECT_EQ(list.HitTest(POINT{5, rowRect(2).top + 3}, &flags), 2);
    EXPECT_EQ(flags, LVHT_ONITEMSTATEICON);
    EXPECT_EQ(list.HitTest(POINT{150, rowRect(2).top + 3}, &flags), 2);
    EXPECT_EQ(flags, LVHT_ONITEMLABEL);
    EXPECT_EQ(list.HitTest(POINT{190, rowRect(2).top + 3}, &flags), -1);
    EXPECT_EQ(flags, LVHT_NOWHERE);
}

// ---- scrolling ----

TEST_F(ListView, ScrollingCountsInRows) {
    make(LVS_SINGLESEL, 40);
    struct Case {
        const char* name;
        std::function<void()> scroll;
        int top;
    };
    // Ten pixels round up to row 1 and nine round down to 0. A page moves ten rows. 99 is clamped
    // to the limit, 30, which is forty rows less ten. EnsureVisible(25) puts row 16 on top, making
    // row 25 the tenth whole row.
    const std::vector<Case> cases = {
        {"five rows", [&] { list.Scroll(CSize(0, 5 * kRowHeight)); }, 5},
        {"half a row rounds up", [&] { list.Scroll(CSize(0, kRowHeight / 2)); }, 1},
        {"less rounds down", [&] { list.Scroll(CSize(0, kRowHeight / 2 - 1)); }, 0},
        {"line down", [&] { list.SendMessage(WM_VSCROLL, SB_LINEDOWN); }, 1},
        {"page down", [&] { list.SendMessage(WM_VSCROLL, SB_PAGEDOWN); }, 10},
        {"thumb", [&] { list.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 7)); }, 7},
        {"beyond the end", [&] { list.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 99)); }, 30},
        {"wheel notch", [&] { list.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA))); }, 3},
        {"ensure visible", [&] { list.EnsureVisible(25, FALSE); }, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the top.
        list.SendMessage(WM_VSCROLL, SB_TOP);
        c.scroll();
        EXPECT_EQ(list.GetTopIndex(), c.top);
        EXPECT_EQ(list.GetScrollPos(SB_VERT), c.top);
    }
    list.SendMessage(WM_VSCROLL, SB_TOP);
    list.Scroll(CSize(0, 5 * kRowHeight));
    EXPECT_EQ(list.GetTopIndex(), 5);
    EXPECT_EQ(list.GetCountPerPage(), 10);
    EXPECT_EQ(list.GetScrollLimit(SB_VERT), 30);
    // The top row sits just below the header.
    EXPECT_EQ(rowRect(5).top, headerHeight());
    list.ShowScrollBar(SB_BOTH, FALSE);
    // Hiding the scroll bars and starting flat scroll bars leaves the top index alone.
    EXPECT_TRUE(InitializeFlatSB(list));
    EXPECT_EQ(list.GetTopIndex(), 5);
}

// ---- rows ----

int CALLBACK_descending(LPARAM a, LPARAM b, LPARAM) {
    return a > b ? -1 : a < b ? 1 : 0;
}

TEST_F(ListView, SortingKeepsItemDataTextAndSelection) {
    make(0, 4);
    // The row with data 101 is selected.
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    list.notices.clear();
    ASSERT_TRUE(list.SortItems(CALLBACK_descending, 0));
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        // Descending order gives data 103, 102, 101, 100.
        EXPECT_EQ(list.GetItemData(row), static_cast<uintptr_t>(103 - row));
        STRING_COPY_ALARMS_OFF
        EXPECT_EQ(list.GetItemText(row, 0), CString(std::u16string(u"row ") + static_cast<char16_t>(u'D' - row)));
        STRING_COPY_ALARMS_ON
    }
    // The selected row, data 101, is now third.
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
    // Sorting sends no LVN_ITEMCHANGED.
    EXPECT_TRUE(list.only({LVN_ITEMCHANGED}).empty());
}

TEST(ListViewRows, DeletingTellsOncePerRowUnlessDeleteAllIsAnswered) {
    // quiet is the answer given to LVN_DELETEALLITEMS. TRUE asks that no per-row notices follow.
    for (const LRESULT quiet : {FALSE, TRUE}) {
        SCOPED_TRACE(quiet);
        RecordingWnd owner;
        TestList rows;
        ASSERT_TRUE(owner.createPopup(CRect(0, 0, 300, 300)));
        ASSERT_TRUE(rows.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 200, 200), &owner, 3));
        for (int i = 0; i < 3; ++i) rows.InsertItem(LVIF_PARAM, i, nullptr, 0, 0, 0, 100 + i);
        rows.answer = [&](NMHDR& header) -> std::optional<LRESULT> {
            if (header.code == LVN_DELETEALLITEMS) return quiet;
            return std::nullopt;
        };
        ASSERT_TRUE(rows.DeleteItem(1));
        // After row 1 is deleted, the former row 2 (data 102) sits at index 1.
        EXPECT_EQ(rows.GetItemData(1), 102u);
        ASSERT_TRUE(rows.DeleteAllItems());
        EXPECT_EQ(rows.GetItemCount(), 0);
        std::vector<Notice> expected{{LVN_DELETEITEM, 1, 0, 0}, {LVN_DELETEALLITEMS, -1, 0, 0}};
        // When not quiet, there is one LVN_DELETEITEM for each of the two rows left, 0 then 1.
        if (!quiet) expected.insert(expected.end(), {{LVN_DELETEITEM, 0, 0, 0}, {LVN_DELETEITEM, 1, 0, 0}});
        EXPECT_EQ(rows.only({LVN_DELETEITEM, LVN_DELETEALLITEMS}), expected);
        // None of the deletions reaches the owner as WM_DELETEITEM.
        EXPECT_TRUE(owner.only({WM_DELETEITEM}).empty());
    }
}

// ---- header ----

TEST_F(ListView, HeaderDividerDragIsRefusedWhenTheOwnerSaysSo) {
    make(LVS_SINGLESEL, 1);
    CHeaderCtrl* header = list.GetHeaderCtrl();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->GetItemCount(), 2);
    CRect first;
    ASSERT_TRUE(header->GetItemRect(0, &first));
    // The first column spans 0 to 120 over the header's full height.
    EXPECT_EQ(first, CRect(0, 0, 120, headerHeight()));
    char16_t text[16] = {};
    HDITEMW item;
    item.mask = HDI_TEXT | HDI_WIDTH | HDI_ORDER | HDI_FORMAT;
    item.pszText = text;
    // The buffer size is counted in characters.
    item.cchTextMax = 16;
    ASSERT_TRUE(header->GetItem(1, &item));
    EXPECT_EQ(std::u16string(text), u"Size");
    EXPECT_EQ(item.cxy, 60);
    EXPECT_EQ(item.iOrder, 1);

    struct Case {
        LRESULT refuse;
        int column;
        int widthAfter;
    };
    // Far apart, so that the second press is no double click.
    for (const Case c : {Case{1, 0, 120}, Case{0, 1, 90}}) {
        SCOPED_TRACE(c.column);
        std::vector<UINT> asked;
        // The header's notifications reach the list, its parent.
        list.answer = [&](NMHDR& h) -> std::optional<LRESULT> {
            // Only the header's notices are answered; the list's own notices get the default
            // handling.
            if (h.hwndFrom != header->m_hWnd) return std::nullopt;
            asked.push_back(h.code);
            EXPECT_EQ(reinterpret_cast<NMHEADERW&>(h).iItem, c.column);
            // A nonzero answer to HDN_BEGINTRACKW refuses the drag.
            return c.refuse;
        };
        CRect section;
        header->GetItemRect(c.column, &section);
        // The press lands on the section's right edge, halfway down the header.
        const QPoint divider(section.right, headerHeight() / 2);
        mouse(*header, QEvent::MouseButtonPress, divider, Qt::LeftButton, Qt::LeftButton);
        mouse(*header, QEvent::MouseMove, divider + QPoint(30, 0), Qt::NoButton, Qt::LeftButton);
        mouse(*header, QEvent::MouseButtonRelease, divider + QPoint(30, 0), Qt::LeftButton, Qt::NoButton);
        // In both cases, the owner is asked only when the drag begins.
        EXPECT_EQ(asked, (std::vector<UINT>{HDN_BEGINTRACKW}));
        EXPECT_EQ(list.GetColumnWidth(c.column), c.widthAfter);
    }
    // Row bounds follow the new widths.
    EXPECT_EQ(rowRect(0).Width(), 120 + 90);
}

// A header whose layout gives it no height hides it: the rows start at the top.
class FlatHeader : public CHeaderCtrl {
protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (message != HDM_LAYOUT) return CHeaderCtrl::OnWndMsg(message, wParam, lParam, result);
        // Default runs the header's own layout first, then its results are overridden.
        Default();
        auto* layout = reinterpret_cast<HDLAYOUT*>(lParam);
        // The rows' area starts where the header would have, and the header gets no height.
        layout->prc->top = layout->pwpos->y;
        layout->pwpos->cy = 0;
        *result = TRUE;
        return TRUE;
    }
};

TEST_F(ListView, HeaderHeightZeroHidesTheHeader) {
    make(LVS_SINGLESEL, 2);
    FlatHeader flat;
    // Attaches flat to the list's existing header window.
    ASSERT_TRUE(flat.SubclassWindow(list.GetHeaderCtrl()->m_hWnd));
    // The list now hands back flat as its header.
    EXPECT_EQ(list.GetHeaderCtrl(), &flat);
    EXPECT_EQ(rowRect(0).top, 0);
    CRect rect;
    flat.GetWindowRect(&rect);
    EXPECT_EQ(rect.Height(), 0);
    // Detaches before flat goes out of scope.
    flat.UnsubclassWindow();
}

}  // namespace
