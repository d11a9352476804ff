// Geometry: SetWindowPos and its flags, the window region, coordinates,
// the tree of windows, scroll information.
#include <gtest/gtest.h>

#include <QWidget>

#include "WindowTestSupport.h"
#include "platform_gui/ui/SystemMetrics.h"

namespace {

using testsupport::RecordingWnd;

// Family builds a popup parent at screen (100, 50)-(300, 250) and three children with ids 1, 2 and
// 3, created in that order. The "nothing" case in SetWindowPosFlags expects order() to report them
// as first, second, third, which is what the {1, 2, 3} lists stand for.
struct Family {
    RecordingWnd parent, first, second, third;
    Family() {
        parent.createPopup(CRect(100, 50, 300, 250));
        first.createChild(parent, CRect(10, 10, 60, 40), 1);
        second.createChild(parent, CRect(20, 20, 70, 50), 2);
        third.createChild(parent, CRect(30, 30, 80, 60), 3);
        // UpdateWindow flushes the paint left over from creation, and the recorded messages are
        // then cleared, so each test sees only the messages its own calls cause and GetUpdateRect
        // starts out empty.
        for (RecordingWnd* w : {&parent, &first, &second, &third}) {
            w->UpdateWindow();
            w->messages.clear();
        }
    }
    std::vector<HWND> order() const {
        std::vector<HWND> result;
        // Walks the sibling list from the topmost child (GW_CHILD) through GW_HWNDNEXT until the
        // handle is null, so the vector lists the children in z-order from top to bottom.
        for (HWND w = GetWindow(parent, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) result.push_back(w);
        return result;
    }
};

// GetWindowRect reports screen coordinates, and the parent's ScreenToClient turns them back into
// the parent's client coordinates, which are the units of createChild. For example, second at (20,
// 20, 70, 50) is (120, 70, 170, 100) on screen and comes back as (20, 20, 70, 50).
CRect windowRectInParent(const CWnd& window) {
    CRect r;
    window.GetWindowRect(&r);
    window.GetParent()->ScreenToClient(&r);
    return r;
}

TEST(WindowPos, SetWindowPosFlags) {
    // Field meanings: which = 3 means the insert-after handle is the third child, whose HWND
    // exists only once the Family is built. rect is the expected rectangle in the parent and order
    // lists child numbers from top to bottom. sizeMessages is the filtered position traffic, and
    // invalid says whether an update region is left pending.
    struct Case {
        const char* name;
        int which;  // 0 none, 1 first child, 3 third child as insert-after
        HWND after;
        CRect to;
        UINT flags;
        CRect rect;
        std::vector<int> order;
        std::vector<UINT> sizeMessages;
        bool visible;
        bool invalid;
    };
    // The second child's rectangle from the fixture, which every case with SWP_NOMOVE | SWP_NOSIZE
    // must leave unchanged.
    const CRect from(20, 20, 70, 50);
    const std::vector<UINT> moveOnly{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE};
    const std::vector<UINT> sizeOnly{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_SIZE};
    const std::vector<UINT> neither{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED};
    // Worked cases: "move" passes x=5, y=6 with SWP_NOSIZE, so the zero width and height are
    // ignored and the 50x30 size stays, giving (5, 6, 55, 36) and only WM_MOVE. "size" keeps the
    // corner (20, 20) and takes 60x40, giving (20, 20, 80, 60) plus a pending update region, which
    // SWP_NOREDRAW suppresses. HWND_TOP gives {2, 1, 3}, and both HWND_BOTTOM and "after the
    // third" give {1, 3, 2}.
    const Case cases[] = {
        {"nothing",
         0,
         nullptr,
         CRect(0, 0, 1, 1),
         SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER,
         from,
         {1, 2, 3},
         neither,
         true,
         false},
        {"move",
         0,
         nullptr,
         CRect(5, 6, 0, 0),
         SWP_NOSIZE | SWP_NOZORDER,
         CRect(5, 6, 55, 36),
         {1, 2, 3},
         moveOnly,
         true,
         false},
        {"size",
         0,
         nullptr,
         CRect(0, 0, 60, 40),
         SWP_NOMOVE | SWP_NOZORDER,
         CRect(20, 20, 80, 60),
         {1, 2, 3},
         sizeOnly,
         true,
         true},
        {"size without redraw",
         0,
         nullptr,
         CRect(0, 0, 60, 40),
         SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW,
         CRect(20, 20, 80, 60),
         {1, 2, 3},
         sizeOnly,
         true,
         false},
        {"top", 0, HWND_TOP, CRect(), SWP_NOMOVE | SWP_NOSIZE, from, {2, 1, 3}, neither, true, false},
        {"bottom", 0, HWND_BOTTOM, CRect(), SWP_NOMOVE | SWP_NOSIZE, from, {1, 3, 2}, neither, true, false},
        {"after a sibling", 3, nullptr, CRect(), SWP_NOMOVE | SWP_NOSIZE, from, {1, 3, 2}, neither, true, false},
        {"z-order ignored",
         0,
         HWND_BOTTOM,
         CRect(),
         SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER,
         from,
         {1, 2, 3},
         neither,
         true,
         false},
        {"hide",
         0,
         nullptr,
         CRect(),
         SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_HIDEWINDOW,
         from,
         {1, 2, 3},
         neither,
         false,
         false},
        {"no copy bits",
         0,
         nullptr,
         CRect(),
         SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOCOPYBITS,
         from,
         {1, 2, 3},
         neither,
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh Family for each case, so z-order, visibility and recorded messages from one case
        // never leak into the next.
        Family f;
        // The third child's handle can only be looked up here, after the per-case fixture exists.
        // Every other case uses the handle stored in the table.
        const HWND after = c.which == 3 ? f.third.m_hWnd : c.after;
        ASSERT_TRUE(SetWindowPos(f.second, after, c.to.left, c.to.top, c.to.Width(), c.to.Height(), c.flags));
        EXPECT_EQ(windowRectInParent(f.second), c.rect);
        std::vector<HWND> expected;
        // Index 0 is a placeholder, so the child numbers 1 to 3 from the table index the array
        // directly.
        const HWND byNumber[] = {nullptr, f.first, f.second, f.third};
        for (const int n : c.order) expected.push_back(byNumber[n]);
        EXPECT_EQ(f.order(), expected);
        // only() keeps just the four position messages in the order they arrived, so any other
        // traffic SetWindowPos causes does not affect the comparison.
        EXPECT_EQ(f.second.only({WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}), c.sizeMessages);
        // Visibility is checked three ways that must agree: IsWindowVisible, the WS_VISIBLE style
        // bit, and whether the Qt widget is visible relative to the parent's widget.
        EXPECT_EQ(f.second.IsWindowVisible() != FALSE, c.visible);
        EXPECT_EQ((f.second.GetStyle() & WS_VISIBLE) != 0, c.visible);
        // With a null rectangle, GetUpdateRect only reports whether an update region is pending.
        // "no copy bits" expects one even though the window neither moved nor resized.
        EXPECT_EQ(GetUpdateRect(f.second, nullptr, FALSE) != FALSE, c.invalid);
        EXPECT_EQ(platform::gui::windowWidget(f.second)->isVisibleTo(platform::gui::windowWidget(f.parent)), c.visible);
    }
}

TEST(WindowPos, ChangingHandlerAndFrameChange) {
    Family f;
    // WM_WINDOWPOSCHANGING may change what happens.
    f.first.handlers[WM_WINDOWPOSCHANGING] = [](WPARAM, LPARAM lParam, LRESULT&) {
        // The handler edits the WINDOWPOS in place and returns true. MoveWindow asks for 80x20 but
        // the window ends 33 wide, so the edited structure is what gets applied.
        reinterpret_cast<WINDOWPOS*>(lParam)->cx = 33;
        return true;
    };
    f.first.MoveWindow(0, 0, 80, 20);
    EXPECT_EQ(windowRectInParent(f.first), CRect(0, 0, 33, 20));

    // A frame change asks for the client area again.
    int inset = 0;
    // inset is captured by reference, so the handler uses the value current when WM_NCCALCSIZE
    // arrives (3), not the 0 it had when the handler was installed.
    f.third.handlers[WM_NCCALCSIZE] = [&inset](WPARAM, LPARAM lParam, LRESULT&) {
        RECT& r = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0];
        r = RECT{r.left + inset, r.top + inset, r.right - inset, r.bottom - inset};
        return true;
    };
    inset = 3;
    // The third child is 50x30. An inset of 3 on every side gives a 44x24 client area, and because
    // the client origin shifts and its size changes, WM_MOVE and then WM_SIZE follow even with
    // SWP_NOMOVE | SWP_NOSIZE.
    f.third.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    CRect client;
    f.third.GetClientRect(&client);
    EXPECT_EQ(client, CRect(0, 0, 44, 24));
    EXPECT_EQ(f.third.only({WM_SIZE, WM_MOVE}), (std::vector<UINT>{WM_MOVE, WM_SIZE}));
}

TEST(WindowPos, WindowRegionMasksTheCorners) {
    RecordingWnd window;
    ASSERT_TRUE(window.createPopup(CRect(0, 0, 100, 60)));
    CRgn region;
    // The region's right edge is exclusive, so 101 still covers column 100 past the 100-wide
    // window. The 20x20 ellipses round all four corners.
    region.CreateRoundRectRgn(0, 0, 101, 60, 20, 20);
    // Detach takes the handle out of the CRgn, so the wrapper's destructor cannot delete a region
    // the window has taken over.
    const HRGN handle = static_cast<HRGN>(region.Detach());
    ASSERT_TRUE(window.SetWindowRgn(handle, TRUE));
    // The window owns the region now.
    EXPECT_EQ(GetObjectType(handle), 0u);
    const QRegion mask = platform::gui::windowWidget(window)->mask();
    // Each corner pixel is both absent from the Qt mask and hit-tests as HTNOWHERE, so the region
    // governs input as well as drawing.
    for (const QPoint corner : {QPoint(0, 0), QPoint(99, 0), QPoint(0, 59), QPoint(99, 59)}) {
        EXPECT_FALSE(mask.contains(corner)) << corner.x() << "," << corner.y();
        EXPECT_EQ(window.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(corner.x(), corner.y())), HTNOWHERE);
    }
    EXPECT_TRUE(mask.contains(QPoint(50, 30)));
    // On the top row the rounded corner's edge falls between x=6 (masked out) and x=7 (inside).
    EXPECT_TRUE(mask.contains(QPoint(7, 0)));
    EXPECT_FALSE(mask.contains(QPoint(6, 0)));
    EXPECT_EQ(window.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(50, 30)), HTCLIENT);

    CRgn copy;
    // GetWindowRgn copies into an existing region, so copy must already hold a region; an empty
    // rectangle serves.
    copy.CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(window.GetWindowRgn(copy), COMPLEXREGION);
    EXPECT_TRUE(copy.PtInRegion(50, 0));
    EXPECT_FALSE(copy.PtInRegion(0, 0));

    // A null region removes the mask; afterwards GetWindowRgn has nothing to copy and returns
    // ERROR.
    window.SetWindowRgn(nullptr, TRUE);
    EXPECT_TRUE(platform::gui::windowWidget(window)->mask().isEmpty());
    EXPECT_EQ(window.GetWindowRgn(copy), ERROR);
}

TEST(WindowPos, CoordinatesTreeAndProperties) {
    Family f;
    CRect r;
    f.second.GetWindowRect(&r);
    // Parent origin (100, 50) plus the child's (20, 20, 70, 50) gives (120, 70, 170, 100), so the
    // popup's client origin coincides with its window origin.
    EXPECT_EQ(r, CRect(120, 70, 170, 100));
    CPoint p(1, 2);
    // From second's client (origin 20, 20 in the parent) to third's (origin 30, 30): (1, 2)
    // becomes (1 + 20 - 30, 2 + 20 - 30) = (-9, -8).
    f.second.MapWindowPoints(&f.third, &p, 1);
    EXPECT_EQ(p, CPoint(-9, -8));
    // GetDlgItem looks children up by the id passed to createChild. No child has id 9, so that
    // lookup yields nullptr.
    EXPECT_EQ(f.parent.GetDlgItem(3)->m_hWnd, f.third.m_hWnd);
    EXPECT_EQ(f.parent.GetDlgItem(9), nullptr);
    EXPECT_EQ(f.third.GetParent(), &f.parent);
    EXPECT_EQ(f.parent.GetParent(), nullptr);
    EXPECT_TRUE(IsChild(f.parent, f.third));

    // ShowWindow returns the previous visibility: TRUE when hiding the visible child, FALSE when
    // showing the hidden one. The two calls send two WM_SHOWWINDOW messages in total.
    EXPECT_TRUE(f.first.ShowWindow(SW_HIDE));
    EXPECT_FALSE(f.first.ShowWindow(SW_SHOW));
    EXPECT_EQ(f.first.only({WM_SHOWWINDOW}).size(), 2u);
    // Hiding the parent makes the child report not visible while its own WS_VISIBLE bit stays set.
    f.parent.ShowWindow(SW_HIDE);
    EXPECT_FALSE(f.first.IsWindowVisible());
    EXPECT_TRUE(f.first.GetStyle() & WS_VISIBLE);

    // EnableWindow returns whether the window was disabled before the call: FALSE the first time,
    // TRUE after it has been disabled.
    EXPECT_FALSE(f.first.EnableWindow(FALSE));
    EXPECT_TRUE(f.first.EnableWindow(TRUE));
    // ModifyStyle returns TRUE only when the style actually changes. The repeated request is a
    // no-op, and only two style messages are recorded across both calls.
    EXPECT_TRUE(f.first.ModifyStyle(0, WS_BORDER));
    EXPECT_FALSE(f.first.ModifyStyle(0, WS_BORDER));
    EXPECT_EQ(f.first.only({WM_STYLECHANGING, WM_STYLECHANGED}).size(), 2u);

    // The pointer-sized user data is stored and read back unchanged; the Family's address serves
    // only as a distinctive value.
    SetWindowLongPtrW(f.first, GWL_USERDATA, reinterpret_cast<LONG_PTR>(&f));
    EXPECT_EQ(GetWindowLongPtrW(f.first, GWL_USERDATA), reinterpret_cast<LONG_PTR>(&f));

    // A window without an object gets a wrapper; a subclassing object takes
    // over its messages and prepares itself first.
    const HWND plain = CreateWindowExW(0, WC_STATIC, u"text", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, f.parent,
                                       reinterpret_cast<HMENU>(uintptr_t{5}), nullptr, nullptr);
    ASSERT_NE(plain, nullptr);
    // A window made through the raw API with WC_STATIC is classified as Static. FromHandle wraps
    // it in a temporary object, while FromHandlePermanent finds none because no object is
    // attached.
    EXPECT_EQ(platform::gui::windowKind(plain), platform::gui::WindowKind::Static);
    CWnd* wrapper = CWnd::FromHandle(plain);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(plain), nullptr);
    struct Subclass : RecordingWnd {
        std::vector<UINT> before;
        // PreSubclassWindow snapshots messages and changes the style before the object takes the
        // window over. Both before and messages stay empty, so the style messages it causes are
        // not routed to this object.
        void PreSubclassWindow() override {
            before = messages;
            ModifyStyle(0, WS_BORDER);
        }
    } control;
    ASSERT_TRUE(control.SubclassDlgItem(5, &f.parent));
    EXPECT_TRUE(control.before.empty());
    EXPECT_TRUE(control.messages.empty());
    // After subclassing, FromHandle returns the subclassing object instead of a temporary wrapper.
    EXPECT_EQ(CWnd::FromHandle(plain), &control);
    CString text;
    // GetWindowText asks for the length and then the text. Both messages now reach the subclassing
    // object, which records them.
    control.GetWindowText(text);
    EXPECT_EQ(text, u"text");
    EXPECT_EQ(control.only({WM_GETTEXTLENGTH, WM_GETTEXT}).size(), 2u);
}

TEST(WindowPos, ScrollInformation) {
    RecordingWnd window;
    ASSERT_TRUE(window.createPopup(CRect(0, 0, 100, 100)));
    struct Case {
        int min, max;
        UINT page;
        int pos;
        UINT pageAfter;
        int posAfter;
        int limit;
    };
    // Traced rule: page is clamped to max - min + 1, and the limit is max - (page - 1), or max
    // when page is 0. pos is clamped into [min, limit]. Examples: {0, 100, page 10, pos 100} gives
    // limit 91 and pos 91; page 500 becomes 101 with limit 0 and pos 0; {-5, 5, page 2, pos -9}
    // gives pos -5 and limit 4.
    const Case cases[] = {
        {0, 100, 0, 50, 0, 50, 100}, {0, 100, 1, 100, 1, 100, 100}, {0, 100, 10, 100, 10, 91, 91},
        {0, 100, 500, 7, 101, 0, 0}, {10, 20, 5, 0, 5, 10, 16},     {-5, 5, 2, -9, 2, -5, 4},
    };
    for (const Case& c : cases) {
        SCROLLINFO info;
        info.fMask = SIF_ALL;
        info.nMin = c.min;
        info.nMax = c.max;
        info.nPage = c.page;
        info.nPos = c.pos;
        // SetScrollInfo returns the position after clamping. FALSE asks for no redraw.
        EXPECT_EQ(SetScrollInfo(window, SB_VERT, &info, FALSE), c.posAfter);
        SCROLLINFO back;
        window.GetScrollInfo(SB_VERT, &back);
        EXPECT_EQ(back.nPage, c.pageAfter);
        EXPECT_EQ(back.nPos, c.posAfter);
        EXPECT_EQ(window.GetScrollPos(SB_VERT), c.posAfter);
        EXPECT_EQ(window.GetScrollLimit(SB_VERT), c.limit);
    }

    CRect client;
    window.GetClientRect(&client);
    // The full 100 pixels at first shows the popup has no frame. Showing the vertical bar takes
    // SM_CXVSCROLL from the client width, and hiding it gives the width back.
    EXPECT_EQ(client.Width(), 100);
    window.ShowScrollBar(SB_VERT, TRUE);
    window.GetClientRect(&client);
    EXPECT_EQ(client.Width(), 100 - GetSystemMetrics(SM_CXVSCROLL));
    window.ShowScrollBar(SB_VERT, FALSE);
    window.GetClientRect(&client);
    EXPECT_EQ(client.Width(), 100);
}

TEST(SystemTables, ColoursAndMetricsAreFixed) {
    // System colours and metrics come from a fixed table. Unknown indexes (colour 1000, metric
    // 9999) return 0 rather than failing.
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), 0xFFFFFFu);
    EXPECT_EQ(GetSysColor(COLOR_INFOBK), 0xE1FFFFu);
    EXPECT_EQ(GetSysColor(1000), 0u);
    EXPECT_EQ(GetSystemMetrics(SM_CXSMICON), 16);
    EXPECT_EQ(GetSystemMetrics(SM_SWAPBUTTON), 0);
    EXPECT_EQ(GetSystemMetrics(9999), 0);
    const HBRUSH brush = GetSysColorBrush(COLOR_INFOBK);
    // DeleteObject reports success on a system colour brush, yet the handle is still a brush
    // afterwards.
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_EQ(GetObjectType(brush), OBJ_BRUSH);
}

}  // namespace
