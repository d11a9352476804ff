// Erasing and painting: which messages a paint gives, where the paint DC may
// draw, the default erase, the frame and its DC, and handler exceptions.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <stdexcept>

#include "WindowTestSupport.h"
#include "platform/messages/MessageBoxService.h"
#include "platform_gui/ui/PaintDC.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestEnvironment.h"

namespace {

using testsupport::RecordingWnd;

// Reads through the window DC, so (0, 0) is the window's outer corner, frame included, not the
// client origin; the DC is released after each read.
COLORREF pixel(HWND window, int x, int y) {
    const HDC dc = GetWindowDC(window);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return c;
}

// Paints the whole client area in `colour` through CPaintDC.
void paintWith(RecordingWnd& window, COLORREF colour) {
    // The handler captures the window by reference and returns true to mark the paint handled;
    // calling paintWith again replaces it, which swaps the colour later paints use.
    window.handlers[WM_PAINT] = [&window, colour](WPARAM, LPARAM, LRESULT&) {
        CPaintDC dc(&window);
        CRect client;
        window.GetClientRect(&client);
        dc.FillSolidRect(&client, colour);
        return true;
    };
}

// The same invalidations run once through UpdateWindow and once through a Qt grab of the window's
// widget; both paths must send WM_ERASEBKGND only when an invalidation asked for an erase.
TEST(WindowPaint, EraseComesBeforePaintOnlyWhenAsked) {
    struct Case {
        const char* name;
        bool viaQt;
    };
    for (const Case& c : {Case{"UpdateWindow", false}, Case{"Qt paint", true}}) {
        SCOPED_TRACE(c.name);
        RecordingWnd window;
        ASSERT_TRUE(window.createPopup(CRect(10, 10, 60, 40)));
        // Flushes the paint left over from creation, so each case starts with nothing invalid.
        window.UpdateWindow();
        const auto paint = [&] {
            window.messages.clear();
            if (c.viaQt) {
                platform::gui::windowWidget(window)->grab();
            } else {
                window.UpdateWindow();
            }
            // only() keeps just the erase and paint messages, in the order they arrived.
            return window.only({WM_ERASEBKGND, WM_PAINT});
        };
        window.Invalidate(TRUE);
        EXPECT_EQ(paint(), (std::vector<UINT>{WM_ERASEBKGND, WM_PAINT}));
        window.Invalidate(FALSE);
        EXPECT_EQ(paint(), (std::vector<UINT>{WM_PAINT}));
        // Nothing invalid: nothing to paint.
        EXPECT_EQ(paint(), (std::vector<UINT>{}));
        // An erase asked for once stays due when more is invalidated without one.
        window.Invalidate(TRUE);
        // Invalidate(FALSE) adds area but does not cancel the erase that Invalidate(TRUE) left
        // pending.
        window.Invalidate(FALSE);
        EXPECT_EQ(paint(), (std::vector<UINT>{WM_ERASEBKGND, WM_PAINT}));
    }
}

// A full paint makes the client blue, then only (5, 5)-(10, 10) is invalidated and the handler
// switched to red; although the handler fills the whole client, CPaintDC clips to the update
// region, and the rectangle's right and bottom edges are excluded, so red covers (5, 5) to (9, 9)
// while (10, 10) and (4, 5) stay blue.
TEST(WindowPaint, PaintDCDrawsOnlyTheUpdateRegion) {
    RecordingWnd window;
    ASSERT_TRUE(window.createPopup(CRect(0, 0, 40, 30)));
    paintWith(window, RGB(0, 0, 255));
    window.UpdateWindow();
    EXPECT_EQ(pixel(window, 30, 20), RGB(0, 0, 255));

    paintWith(window, RGB(255, 0, 0));
    const CRect part(5, 5, 10, 10);
    window.InvalidateRect(&part, FALSE);
    window.UpdateWindow();
    EXPECT_EQ(pixel(window, 5, 5), RGB(255, 0, 0));
    EXPECT_EQ(pixel(window, 9, 9), RGB(255, 0, 0));
    EXPECT_EQ(pixel(window, 10, 10), RGB(0, 0, 255));
    EXPECT_EQ(pixel(window, 4, 5), RGB(0, 0, 255));
}

// With no paint handler, the default erase paints white over the black; after black is drawn
// again, an erase handler that returns 1 claims the erase, so nothing whitens the black.
TEST(WindowPaint, DefaultEraseIsWhiteAndAHandledEraseKeepsThePicture) {
    RecordingWnd window;
    ASSERT_TRUE(window.createPopup(CRect(0, 0, 20, 20)));
    paintWith(window, RGB(0, 0, 0));
    window.UpdateWindow();
    window.handlers.erase(WM_PAINT);
    window.Invalidate(TRUE);
    window.UpdateWindow();
    EXPECT_EQ(pixel(window, 3, 3), RGB(255, 255, 255));

    paintWith(window, RGB(0, 0, 0));
    window.Invalidate(FALSE);
    window.UpdateWindow();
    window.handlers.erase(WM_PAINT);
    // The comma operator sets the result to 1 and then returns true.
    window.handlers[WM_ERASEBKGND] = [](WPARAM, LPARAM, LRESULT& r) { return r = 1, true; };
    window.Invalidate(TRUE);
    window.UpdateWindow();
    EXPECT_EQ(pixel(window, 3, 3), RGB(0, 0, 0));
}

// WM_NCCALCSIZE insets the proposed client rect by 4 left, 6 top, 4 right and 4 bottom, so the
// 40x30 window at (100, 100) gets a 32x20 client whose origin is at screen (104, 106).
TEST(WindowPaint, NonClientInsetMovesTheClientAreaAndTheFramePaintsWithTheWindowDC) {
    RecordingWnd window;
    window.handlers[WM_NCCALCSIZE] = [](WPARAM, LPARAM lParam, LRESULT&) {
        RECT& r = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0];
        r = RECT{r.left + 4, r.top + 6, r.right - 4, r.bottom - 4};
        return true;
    };
    window.handlers[WM_NCPAINT] = [&window](WPARAM, LPARAM, LRESULT&) {
        CWindowDC dc(&window);
        CRect whole;
        window.GetWindowRect(&whole);
        // A window DC counts from the window's own corner, so the screen rectangle is moved to (0,
        // 0) before the fill.
        whole.OffsetRect(-whole.left, -whole.top);
        dc.FillSolidRect(&whole, RGB(0, 128, 0));
        return true;
    };
    paintWith(window, RGB(255, 0, 0));
    // The handlers are installed before creation, so the first size calculation and the first
    // frame paint already use them.
    ASSERT_TRUE(window.createPopup(CRect(100, 100, 140, 130)));
    window.UpdateWindow();

    CRect client;
    window.GetClientRect(&client);
    EXPECT_EQ(client, CRect(0, 0, 32, 20));
    CPoint origin(0, 0);
    window.ClientToScreen(&origin);
    EXPECT_EQ(origin, CPoint(104, 106));
    // (0, 0) and (3, 10) lie in the 4-pixel-wide left frame, so they are green; (4, 6) is the
    // client's first pixel and is red.
    EXPECT_EQ(pixel(window, 0, 0), RGB(0, 128, 0));
    EXPECT_EQ(pixel(window, 3, 10), RGB(0, 128, 0));
    EXPECT_EQ(pixel(window, 4, 6), RGB(255, 0, 0));
    {
        // A client DC's (0, 0) is the client area's corner, and it cannot
        // reach the frame.
        CClientDC dc(&window);
        EXPECT_EQ(dc.GetPixel(0, 0), RGB(255, 0, 0));
        // -1 lies outside the client DC's area, so GetPixel gives CLR_INVALID rather than reading
        // the frame.
        EXPECT_EQ(dc.GetPixel(-1, 0), CLR_INVALID);
    }
}

// A 4x4 blue memory bitmap with a magenta top-left pixel goes to the window by BitBlt at (2, 3)
// and by TransparentBlt at (10, 3) keyed on magenta, then a part of the window is copied back into
// memory.
TEST(WindowPaint, BlitsReachAndReadTheWindowPicture) {
    RecordingWnd window;
    // WS_BORDER gives the window a frame, so client and window coordinates differ.
    ASSERT_TRUE(window.createPopup(CRect(0, 0, 30, 20), WS_POPUP | WS_VISIBLE | WS_BORDER));
    window.UpdateWindow();
    CDC memory;
    memory.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateBitmap(4, 4, 1, 32, nullptr);
    CBitmap* old = memory.SelectObject(&bitmap);
    memory.FillSolidRect(0, 0, 4, 4, RGB(0, 0, 255));
    memory.SetPixel(0, 0, RGB(255, 0, 255));
    {
        CClientDC dc(&window);
        EXPECT_TRUE(dc.BitBlt(2, 3, 4, 4, &memory, 0, 0, SRCCOPY));
        EXPECT_TRUE(dc.TransparentBlt(10, 3, 4, 4, &memory, 0, 0, 4, 4, RGB(255, 0, 255)));
        // The client DC's (0, 0) lies inside the border.
        EXPECT_EQ(dc.GetPixel(2, 3), RGB(255, 0, 255));
        EXPECT_EQ(dc.GetPixel(5, 6), RGB(0, 0, 255));
        // With the key colour skipped, (10, 3) keeps the white left by the default erase.
        EXPECT_EQ(dc.GetPixel(10, 3), RGB(255, 255, 255)) << "the key is left out";
        EXPECT_EQ(dc.GetPixel(11, 3), RGB(0, 0, 255));
        // And back out of the window.
        memory.FillSolidRect(0, 0, 4, 4, RGB(0, 0, 0));
        // Copies client (3, 4)-(6, 7): client (3, 4) lies inside the blue blit, so memory (0, 0)
        // is blue, while client (6, 7) lies outside both blits, so memory (3, 3) is white.
        EXPECT_TRUE(memory.BitBlt(0, 0, 4, 4, &dc, 3, 4, SRCCOPY));
        EXPECT_EQ(memory.GetPixel(0, 0), RGB(0, 0, 255));
        EXPECT_EQ(memory.GetPixel(3, 3), RGB(255, 255, 255));
    }
    // Selecting the old bitmap back means `bitmap` is no longer in the DC when it is destroyed,
    // which happens before `memory` goes.
    memory.SelectObject(old);
    // Client (2, 3) appears at window (3, 4), so the border is one pixel wide.
    EXPECT_EQ(pixel(window, 3, 4), RGB(255, 0, 255));
}

// A paint handler that throws during a Qt grab and a posted-message handler that throws are both
// caught and reported as boxes through the installed service, and the window survives.
TEST(WindowPaint, HandlerExceptionsAreReportedInsteadOfReachingQt) {
    // The box goes to the service, also in a run without a user.
    testsupport::ScopedEnv interactive("BRIMVEL_NONINTERACTIVE", nullptr);
    testsupport::ScriptedMessageBoxService boxes;
    // The service is set before the window exists and cleared after the block, so the window's
    // destruction also runs with it in place and later tests are not left pointing at the local
    // `boxes`.
    platform::setMessageBoxService(&boxes);
    {
        RecordingWnd window;
        ASSERT_TRUE(window.createPopup(CRect(0, 0, 20, 20)));
        window.handlers[WM_PAINT] = [](WPARAM, LPARAM, LRESULT&) -> bool { throw std::runtime_error("paint failed"); };
        window.Invalidate();
        platform::gui::windowWidget(window)->grab();
        window.handlers.erase(WM_PAINT);
        // 42 is not a std::exception, yet it gets the same generic text as the runtime_error, as
        // the final loop checks.
        window.handlers[WM_USER] = [](WPARAM, LPARAM, LRESULT&) -> bool { throw 42; };
        window.PostMessage(WM_USER);
        QCoreApplication::processEvents();
        EXPECT_TRUE(IsWindow(window));
    }
    platform::setMessageBoxService(nullptr);
    const auto shown = boxes.shown();
    // One box for each throwing handler.
    ASSERT_EQ(shown.size(), 2u);
    for (const auto& box : shown) EXPECT_EQ(box.text, u"An unknown error occured");
}

}  // namespace

namespace {

// The paint handler fills a 10x10 memory bitmap compatible with the paint DC and blits it to (5,
// 5); (9, 9) lies inside that square, while (20, 20) shows the default white erase.
TEST(WindowPaint, BlitFromAMemoryDCReachesTheWindowPicture) {
    RecordingWnd window;
    ASSERT_TRUE(window.createPopup(CRect(0, 0, 40, 30)));
    window.handlers[WM_PAINT] = [&window](WPARAM, LPARAM, LRESULT&) {
        CPaintDC dc(&window);
        CDC memory;
        memory.CreateCompatibleDC(&dc);
        CBitmap bitmap;
        bitmap.CreateCompatibleBitmap(&dc, 10, 10);
        CBitmap* old = memory.SelectObject(&bitmap);
        memory.FillSolidRect(0, 0, 10, 10, RGB(0, 128, 255));
        EXPECT_TRUE(dc.BitBlt(5, 5, 10, 10, &memory, 0, 0, SRCCOPY));
        // Restored before return, because `bitmap` is destroyed before `memory`.
        memory.SelectObject(old);
        return true;
    };
    window.Invalidate();
    window.UpdateWindow();
    EXPECT_EQ(pixel(window, 9, 9), RGB(0, 128, 255));
    EXPECT_EQ(pixel(window, 20, 20), RGB(255, 255, 255));
}

}  // namespace

namespace {

// A control that fits its width to its text while it paints (as the skinned
// check box does) shows what that paint drew, not a blank picture.
TEST(WindowPaint, AWindowSizedByItsOwnPaintShowsWhatThePaintDrew) {
    // Each child resizes itself from inside its own paint after its CPaintDC exists, then fills
    // 50x20: width 30 narrows the child and width 90 widens it beyond the 50 painted columns.
    RecordingWnd parent;
    ASSERT_TRUE(parent.createPopup(CRect(0, 0, 120, 60)));
    for (const int width : {30, 90}) {
        SCOPED_TRACE(width);
        RecordingWnd child;
        ASSERT_TRUE(child.createChild(parent, CRect(10, 10, 60, 30), 1));
        child.handlers[WM_PAINT] = [&child, width](WPARAM, LPARAM, LRESULT&) {
            CPaintDC dc(&child);
            child.SetWindowPos(nullptr, 0, 0, width, 20, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            dc.FillSolidRect(0, 0, 50, 20, RGB(0, 128, 255));
            return true;
        };
        child.Invalidate();
        child.UpdateWindow();
        EXPECT_EQ(pixel(child, 5, 5), RGB(0, 128, 255));
        // The last painted column is min(width, 50) - 1, so 29 or 49, read on the bottom row 19.
        EXPECT_EQ(pixel(child, std::min(width, 50) - 1, 19), RGB(0, 128, 255));
    }
}

// What a child no longer covers after a hide, a shrink or a move is painted
// again by its parent, as Windows does; SWP_NOREDRAW leaves it.
TEST(WindowPaint, TheAreaAChildUncoversIsPaintedAgainByItsParent) {
    // Both windows paint first, then the parent's colour is switched to blue and the child
    // changed; (40, 20) lies in the child's old area (x 10 to 50) and outside it after every
    // change (hidden, narrowed to x 10 to 20, moved to x 60 to 100), so it turns blue only if the
    // change invalidated what it uncovered.
    struct Case {
        const char* name;
        std::function<void(CWnd&)> change;
        bool repainted;
    };
    const Case cases[] = {
        {"hidden", [](CWnd& w) { w.ShowWindow(SW_HIDE); }, true},
        {"narrowed", [](CWnd& w) { w.SetWindowPos(nullptr, 0, 0, 10, 20, SWP_NOMOVE | SWP_NOZORDER); }, true},
        {"moved", [](CWnd& w) { w.SetWindowPos(nullptr, 60, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER); }, true},
        {"narrowed without redraw",
         [](CWnd& w) { w.SetWindowPos(nullptr, 0, 0, 10, 20, SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingWnd parent;
        // WS_CLIPCHILDREN keeps the parent's paint off the child, so the uncovered area must be
        // invalidated in the parent by the change itself.
        ASSERT_TRUE(parent.createPopup(CRect(0, 0, 120, 60), WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN));
        paintWith(parent, RGB(0, 200, 0));
        RecordingWnd child;
        ASSERT_TRUE(child.createChild(parent, CRect(10, 10, 50, 30), 1));
        paintWith(child, RGB(200, 0, 0));
        parent.UpdateWindow();
        child.UpdateWindow();

        // Only what is invalid gets the new colour.
        paintWith(parent, RGB(0, 0, 200));
        c.change(child);
        parent.UpdateWindow();
        EXPECT_EQ(pixel(parent, 40, 20) == RGB(0, 0, 200), c.repainted);
        // (100, 50) was never under the child, so it staying green shows the parent was not
        // repainted as a whole.
        EXPECT_EQ(pixel(parent, 100, 50), RGB(0, 200, 0)) << "the rest of the parent stays as it was";
    }
}

}  // namespace
