// Mouse and keyboard input: messages made from Qt's events, capture, mouse
// leave and key state.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <thread>
#include <tuple>

#include "WindowTestSupport.h"
#include "platform_gui/ui/Broadcast.h"
#include "platform_gui/ui/Cursors.h"
#include "support/ScriptedDeviceArrivalSource.h"

namespace {

using testsupport::RecordingWnd;

// One recorded message, with its wParam and the client point unpacked from lParam. The defaulted
// == lets whole sequences be compared at once.
struct Seen {
    UINT message;
    WPARAM wParam;
    int x;
    int y;
    bool operator==(const Seen&) const = default;
};

// Records the mouse messages of a window with their wParam and point.
void recordMouse(RecordingWnd& window, std::vector<Seen>& seen, std::initializer_list<UINT> messages) {
    // Each handler holds the message number by value and seen by reference, so seen must outlive
    // the window's handlers. Returning false does not claim the message.
    for (const UINT m : messages) {
        window.handlers[m] = [&seen, m](WPARAM wParam, LPARAM lParam, LRESULT&) {
            seen.push_back(Seen{m, wParam, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return false;
        };
    }
}

// The local point is mapped to a global one through the widget, so the two coordinates of the Qt
// event agree. sendEvent delivers synchronously, so every message is recorded before it returns.
void sendMouse(HWND window, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* widget = platform::gui::windowWidget(window);
    ASSERT_NE(widget, nullptr);
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, buttons, modifiers);
    QCoreApplication::sendEvent(widget, &event);
}

TEST(WindowInput, PressMoveReleaseCarryClientPointAndKeyFlags) {
    RecordingWnd window;
    ASSERT_TRUE(window.createPopup(CRect(100, 100, 200, 200)));
    std::vector<Seen> seen;
    recordMouse(window, seen, {WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP});
    std::vector<bool> leftDown;
    // This replaces the WM_MOUSEMOVE recorder set just above, so that each move also samples
    // GetKeyState.
    window.handlers[WM_MOUSEMOVE] = [&](WPARAM wParam, LPARAM lParam, LRESULT&) {
        seen.push_back(Seen{WM_MOUSEMOVE, wParam, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        leftDown.push_back(GetKeyState(VK_LBUTTON) < 0);
        return false;
    };

    // Qt buttons and modifiers become MK_ flags. Shift with the left button held gives MK_LBUTTON
    // | MK_SHIFT, and a release with no buttons left gives 0.
    sendMouse(window, QEvent::MouseButtonPress, {10, 20}, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    sendMouse(window, QEvent::MouseMove, {15, 25}, Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
    sendMouse(window, QEvent::MouseButtonRelease, {16, 26}, Qt::LeftButton, Qt::NoButton);
    sendMouse(window, QEvent::MouseMove, {17, 27}, Qt::NoButton, Qt::NoButton);
    sendMouse(window, QEvent::MouseButtonPress, {30, 40}, Qt::RightButton, Qt::RightButton);
    // A negative result means the high bit is set: the right button is down between its press and
    // its release.
    EXPECT_LT(GetAsyncKeyState(VK_RBUTTON), 0);
    sendMouse(window, QEvent::MouseButtonRelease, {30, 40}, Qt::RightButton, Qt::NoButton);

    EXPECT_EQ(seen, (std::vector<Seen>{{WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, 10, 20},
                                       {WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, 15, 25},
                                       {WM_LBUTTONUP, 0, 16, 26},
                                       {WM_MOUSEMOVE, 0, 17, 27},
                                       {WM_RBUTTONDOWN, MK_RBUTTON, 30, 40},
                                       {WM_RBUTTONUP, 0, 30, 40}}));
    // The left button reads down during the first move and up during the move after its release.
    EXPECT_EQ(leftDown, (std::vector<bool>{true, false}));
    EXPECT_GE(GetKeyState(VK_RBUTTON), 0);
}

TEST(WindowInput, WheelGoesToTheFocusWindowAndUpToItsParentWhenLeft) {
    RecordingWnd parent, child;
    ASSERT_TRUE(parent.createPopup(CRect(0, 0, 100, 100)));
    ASSERT_TRUE(child.createChild(parent, CRect(10, 10, 50, 50), 3));
    RecordingWnd other;
    ASSERT_TRUE(other.createPopup(CRect(200, 0, 300, 100)));
    std::vector<short> childDeltas, parentDeltas;
    // Returning false passes the wheel on to the parent, whose handler returns true and ends it
    // there.
    child.handlers[WM_MOUSEWHEEL] = [&](WPARAM wParam, LPARAM, LRESULT&) {
        childDeltas.push_back(GET_WHEEL_DELTA_WPARAM(wParam));
        return false;
    };
    parent.handlers[WM_MOUSEWHEEL] = [&](WPARAM wParam, LPARAM, LRESULT&) {
        parentDeltas.push_back(GET_WHEEL_DELTA_WPARAM(wParam));
        return true;
    };
    child.SetFocus();
    // The pointer is over another window: the wheel still turns the focus window.
    QWidget* widget = platform::gui::windowWidget(other);
    for (const int notch : {-120, 240}) {
        // The angle delta's y is the wheel movement in units of 120. The values -120 and 240 must
        // arrive unchanged in the high word of wParam.
        QWheelEvent event(QPointF(5, 5), QPointF(widget->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, notch),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(widget, &event);
    }
    EXPECT_EQ(childDeltas, (std::vector<short>{-120, 240}));
    EXPECT_EQ(parentDeltas, (std::vector<short>{-120, 240}));
    // The window under the pointer receives no wheel message.
    EXPECT_EQ(other.only({WM_MOUSEWHEEL}).size(), 0u);
}

TEST(WindowInput, PressOnAChildTellsEachAncestorWithItsOwnPointUntilOneOptsOut) {
    RecordingWnd top, middle, inner;
    ASSERT_TRUE(top.createPopup(CRect(0, 0, 200, 200)));
    // middle sits at (20,30) in top and inner at (5,6) in middle. These are the offsets each
    // ancestor's point adds.
    ASSERT_TRUE(middle.createChild(top, CRect(20, 30, 180, 180), 1));
    ASSERT_TRUE(inner.createChild(middle, CRect(5, 6, 100, 100), 2));
    std::vector<Seen> seen;
    recordMouse(top, seen, {WM_PARENTNOTIFY});
    recordMouse(middle, seen, {WM_PARENTNOTIFY});
    recordMouse(inner, seen, {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN});

    // Worked: inner's (1,2) is (6,8) in middle and (26,38) in top. Each WM_PARENTNOTIFY carries
    // the press message in wParam and the point in the receiver's own client coordinates.
    sendMouse(inner, QEvent::MouseButtonPress, {1, 2}, Qt::RightButton, Qt::RightButton);
    sendMouse(inner, QEvent::MouseButtonRelease, {1, 2}, Qt::RightButton, Qt::NoButton);
    sendMouse(inner, QEvent::MouseButtonPress, {3, 4}, Qt::MiddleButton, Qt::MiddleButton);
    sendMouse(inner, QEvent::MouseButtonRelease, {3, 4}, Qt::MiddleButton, Qt::NoButton);
    // Nearest ancestor first, before the child gets its press.
    EXPECT_EQ(seen, (std::vector<Seen>{{WM_PARENTNOTIFY, WM_RBUTTONDOWN, 6, 8},
                                       {WM_PARENTNOTIFY, WM_RBUTTONDOWN, 26, 38},
                                       {WM_RBUTTONDOWN, MK_RBUTTON, 1, 2},
                                       {WM_PARENTNOTIFY, WM_MBUTTONDOWN, 8, 10},
                                       {WM_PARENTNOTIFY, WM_MBUTTONDOWN, 28, 40},
                                       {WM_MBUTTONDOWN, MK_MBUTTON, 3, 4}}));

    // A window that opts out stops the walk at itself.
    seen.clear();
    // With middle opted out, middle still hears from inner, but top no longer hears from middle.
    middle.ModifyStyleEx(0, WS_EX_NOPARENTNOTIFY);
    sendMouse(inner, QEvent::MouseButtonPress, {1, 2}, Qt::LeftButton, Qt::LeftButton);
    sendMouse(inner, QEvent::MouseButtonRelease, {1, 2}, Qt::LeftButton, Qt::NoButton);
    // Once inner opts out too, no ancestor is told, and only inner's own press is seen.
    inner.ModifyStyleEx(0, WS_EX_NOPARENTNOTIFY);
    sendMouse(inner, QEvent::MouseButtonPress, {40, 50}, Qt::LeftButton, Qt::LeftButton);
    sendMouse(inner, QEvent::MouseButtonRelease, {40, 50}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(seen, (std::vector<Seen>{{WM_PARENTNOTIFY, WM_LBUTTONDOWN, 6, 8},
                                       {WM_LBUTTONDOWN, MK_LBUTTON, 1, 2},
                                       {WM_LBUTTONDOWN, MK_LBUTTON, 40, 50}}));
}

TEST(WindowInput, CaptureTakesMovesOverOtherWindowsAndHearsWhenTakenAway) {
    RecordingWnd first, second;
    ASSERT_TRUE(first.createPopup(CRect(0, 0, 50, 50)));
    ASSERT_TRUE(second.createPopup(CRect(100, 0, 150, 50)));
    std::vector<Seen> seen;
    recordMouse(first, seen, {WM_MOUSEMOVE, WM_LBUTTONUP});
    std::vector<LPARAM> changed;
    first.handlers[WM_CAPTURECHANGED] = [&](WPARAM, LPARAM lParam, LRESULT&) {
        changed.push_back(lParam);
        return false;
    };

    // SetCapture returns the window that held the capture before, none here.
    EXPECT_EQ(first.SetCapture(), nullptr);
    EXPECT_EQ(GetCapture(), first.m_hWnd);
    second.messages.clear();
    // Moves over second go to first. second starts at x 100, so second's (5,6) is (105,6) for
    // first.
    sendMouse(second, QEvent::MouseMove, {5, 6}, Qt::NoButton, Qt::LeftButton);
    sendMouse(second, QEvent::MouseButtonRelease, {7, 8}, Qt::LeftButton, Qt::NoButton);
    // In the capturing window's own client coordinates, beyond its right edge.
    EXPECT_EQ(seen, (std::vector<Seen>{{WM_MOUSEMOVE, MK_LBUTTON, 105, 6}, {WM_LBUTTONUP, 0, 107, 8}}));
    // second gets no mouse message at all while first holds the capture, not even WM_NCHITTEST.
    EXPECT_TRUE(second.only({WM_MOUSEMOVE, WM_LBUTTONUP, WM_NCHITTEST}).empty());

    // Taking the capture away tells the loser, first, with the new owner's handle in lParam.
    second.SetCapture();
    EXPECT_EQ(changed, (std::vector<LPARAM>{reinterpret_cast<LPARAM>(second.m_hWnd)}));
    // ReleaseCapture tells second as well, exactly once.
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(second.only({WM_CAPTURECHANGED}).size(), 1u);
}

TEST(WindowInput, MouseLeaveOncePerRequestAndNeverWhileCaptured) {
    RecordingWnd window;
    ASSERT_TRUE(window.createPopup(CRect(0, 0, 50, 50)));
    QWidget* widget = platform::gui::windowWidget(window);
    const auto leave = [&] {
        // Stands for the pointer leaving the widget, as Qt reports it.
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(widget, &event);
    };
    const auto track = [&](DWORD flags) {
        // Each call arms one WM_MOUSELEAVE for the window, or disarms it when TME_CANCEL is set.
        TRACKMOUSEEVENT request;
        request.dwFlags = flags;
        request.hwndTrack = window;
        EXPECT_TRUE(TrackMouseEvent(&request));
    };
    const auto leaves = [&] { return window.only({WM_MOUSELEAVE}).size(); };

    leave();
    // No leave message is sent without a request.
    EXPECT_EQ(leaves(), 0u);
    track(TME_LEAVE);
    leave();
    leave();
    // The first leave spends the request, so the second leave sends nothing.
    EXPECT_EQ(leaves(), 1u);

    track(TME_LEAVE);
    // Cancelling before the leave drops the pending request.
    track(TME_LEAVE | TME_CANCEL);
    leave();
    EXPECT_EQ(leaves(), 1u);

    // A drag below the window: no leave while captured, the held-back one
    // after the message that released the capture.
    track(TME_LEAVE);
    window.SetCapture();
    // The pointer at (20,70) is below the 50-pixel-high window while the capture holds.
    sendMouse(window, QEvent::MouseMove, {20, 70}, Qt::NoButton, Qt::LeftButton);
    leave();
    EXPECT_EQ(leaves(), 1u);
    ReleaseCapture();
    // When the capture ends, the held-back leave is posted rather than sent, so it only arrives
    // with sendPostedEvents.
    EXPECT_EQ(leaves(), 1u);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(leaves(), 2u);
    leave();
    // The request is spent again, so a later leave adds nothing.
    EXPECT_EQ(leaves(), 2u);

    // Released with the pointer inside: the request waits for the real leave.
    track(TME_LEAVE);
    window.SetCapture();
    sendMouse(window, QEvent::MouseMove, {20, 20}, Qt::NoButton, Qt::LeftButton);
    ReleaseCapture();
    QCoreApplication::sendPostedEvents();
    // The capture is released at (20,20), inside the window. Nothing is posted, and the request
    // stays armed for the next real leave.
    EXPECT_EQ(leaves(), 2u);
    leave();
    EXPECT_EQ(leaves(), 3u);
}

TEST(WindowInput, DestroyingTheCapturingWindowReleasesTheCapture) {
    RecordingWnd other;
    ASSERT_TRUE(other.createPopup(CRect(100, 0, 150, 50)));
    auto capturing = std::make_unique<RecordingWnd>();
    ASSERT_TRUE(capturing->createPopup(CRect(0, 0, 50, 50)));
    bool told = false;
    // The comma operator records the call and then returns false.
    capturing->handlers[WM_CAPTURECHANGED] = [&](WPARAM, LPARAM, LRESULT&) { return told = true, false; };
    capturing->SetCapture();
    // Destroying the window sends it WM_CAPTURECHANGED and clears the capture before the object is
    // freed.
    capturing->DestroyWindow();
    EXPECT_TRUE(told);
    EXPECT_EQ(GetCapture(), nullptr);
    capturing.reset();

    other.messages.clear();
    // A move over another window now reaches that window and not the destroyed capturer.
    sendMouse(other, QEvent::MouseMove, {5, 5}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(other.only({WM_MOUSEMOVE}).size(), 1u);
}

TEST(WindowInput, CaptionDragMovesTheWindowByThePointerDelta) {
    RecordingWnd window;
    ASSERT_TRUE(window.createPopup(CRect(100, 100, 200, 180)));
    // Every point answers as caption, so a left press starts a window move.
    window.handlers[WM_NCHITTEST] = [](WPARAM, LPARAM, LRESULT& r) { return r = HTCAPTION, true; };
    QWidget* widget = platform::gui::windowWidget(window);
    const auto send = [&](QEvent::Type type, QPoint screen, Qt::MouseButton button, Qt::MouseButtons buttons) {
        // Each screen point is mapped to local coordinates when its event is sent, so the events
        // stay consistent while the window moves under the pointer.
        const QPoint local = widget->mapFromGlobal(screen);
        QMouseEvent event(type, QPointF(local), QPointF(screen), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, {110, 105}, Qt::LeftButton, Qt::LeftButton);
    // Worked: pressed at (110,105), the last held move is (140,125), a shift of (30,20). So
    // (100,100,200,180) becomes (130,120,230,200), and the move after the release changes nothing.
    send(QEvent::MouseMove, {130, 100}, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, {140, 125}, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {140, 125}, Qt::LeftButton, Qt::NoButton);
    send(QEvent::MouseMove, {190, 190}, Qt::NoButton, Qt::NoButton);
    CRect rect;
    window.GetWindowRect(&rect);
    EXPECT_EQ(rect, CRect(130, 120, 230, 200));
    EXPECT_EQ(window.only({WM_NCLBUTTONDOWN}).size(), 1u);
    // A caption press is non-client only: one WM_NCLBUTTONDOWN and no client button messages.
    EXPECT_TRUE(window.only({WM_LBUTTONDOWN, WM_LBUTTONUP}).empty());
}

// Without a window manager to size it, the layer drags the bottom edge
// itself; the window corrects each new rectangle through WM_SIZING.
TEST(WindowInput, BottomEdgeDragSizesTheWindowAsWmSizingCorrectsIt) {
    RecordingWnd window;
    ASSERT_TRUE(window.createPopup(CRect(100, 100, 200, 180)));
    // Every point answers as the bottom edge.
    window.handlers[WM_NCHITTEST] = [](WPARAM, LPARAM, LRESULT& r) { return r = HTBOTTOM, true; };
    std::vector<WPARAM> edges;
    window.handlers[WM_SIZING] = [&](WPARAM edge, LPARAM lParam, LRESULT& r) {
        edges.push_back(edge);
        RECT& wanted = *reinterpret_cast<RECT*>(lParam);
        // The handler keeps the height at 60 or more and returns TRUE.
        wanted.bottom = std::max<LONG>(wanted.bottom, wanted.top + 60);
        return r = TRUE, true;
    };
    QWidget* widget = platform::gui::windowWidget(window);
    const auto send = [&](QEvent::Type type, QPoint screen, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPoint local = widget->mapFromGlobal(screen);
        QMouseEvent event(type, QPointF(local), QPointF(screen), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    };
    CRect rect;
    send(QEvent::MouseButtonPress, {150, 175}, Qt::LeftButton, Qt::LeftButton);
    // Worked: the press is at y 175 and the move to 215 adds 40, so the bottom goes from 180 to
    // 220, above the 60 minimum.
    send(QEvent::MouseMove, {170, 215}, Qt::NoButton, Qt::LeftButton);
    window.GetWindowRect(&rect);
    EXPECT_EQ(rect, CRect(100, 100, 200, 220));
    // The move to 120 is 55 above the press, which would put the bottom at 125. WM_SIZING raises
    // it to top 100 + 60 = 160.
    send(QEvent::MouseMove, {170, 120}, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {170, 120}, Qt::LeftButton, Qt::NoButton);
    // After the release, moves no longer size the window.
    send(QEvent::MouseMove, {190, 300}, Qt::NoButton, Qt::NoButton);
    window.GetWindowRect(&rect);
    EXPECT_EQ(rect, CRect(100, 100, 200, 160));
    // Three WM_SIZING calls are expected, and each names the bottom edge.
    EXPECT_EQ(edges, (std::vector<WPARAM>{WMSZ_BOTTOM, WMSZ_BOTTOM, WMSZ_BOTTOM}));
}

// A resize by the window manager reaches the window as WM_SIZING with the
// edge it dragged, and the corrected rectangle is the one that holds.
TEST(WindowInput, WindowManagerResizeIsCorrectedThroughWmSizing) {
    RecordingWnd window;
    ASSERT_TRUE(window.createPopup(CRect(100, 100, 200, 180)));
    std::vector<WPARAM> edges;
    window.handlers[WM_SIZING] = [&](WPARAM edge, LPARAM lParam, LRESULT& r) {
        edges.push_back(edge);
        RECT& wanted = *reinterpret_cast<RECT*>(lParam);
        if (edge == WMSZ_LEFT) wanted.left = wanted.right - 100;
        return r = TRUE, true;
    };
    QWidget* widget = platform::gui::windowWidget(window);
    // QRect is x, y, width, height. Left moves to 80 while the right edge stays at 200, so this is
    // a left-edge resize. The handler resets left to 200 - 100 = 100, so the rectangle does not
    // change.
    widget->setGeometry(QRect(80, 100, 120, 80));
    CRect rect;
    window.GetWindowRect(&rect);
    EXPECT_EQ(rect, CRect(100, 100, 200, 180));
    // A height of 120 moves only the bottom, to 220, which the handler passes on unchanged.
    widget->setGeometry(QRect(100, 100, 100, 120));
    window.GetWindowRect(&rect);
    EXPECT_EQ(rect, CRect(100, 100, 200, 220));
    // A move is no resize.
    widget->setGeometry(QRect(110, 100, 100, 120));
    EXPECT_EQ(edges, (std::vector<WPARAM>{WMSZ_LEFT, WMSZ_BOTTOM}));
}

TEST(WindowInput, SetCursorHandlerChoosesTheCrossOverTheDefaultArrow) {
    RecordingWnd parent, child;
    ASSERT_TRUE(parent.createPopup(CRect(0, 0, 100, 100)));
    ASSERT_TRUE(child.createChild(parent, CRect(10, 10, 60, 60), 4));
    ASSERT_NE(LoadCursorW(nullptr, IDC_CROSS), nullptr);
    // System cursors are shared: two loads give one handle, and an unknown id gives null.
    EXPECT_EQ(LoadCursorW(nullptr, IDC_CROSS), LoadCursorW(nullptr, IDC_CROSS));
    EXPECT_EQ(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(uintptr_t{1})), nullptr);
    std::vector<std::pair<WPARAM, LPARAM>> asked;
    bool crossOverChildren = true;
    parent.handlers[WM_SETCURSOR] = [&](WPARAM wParam, LPARAM lParam, LRESULT& r) {
        asked.emplace_back(wParam, lParam);
        // When the pointer is not over the child, or crossOverChildren is off, the parent does not
        // claim the message and the default arrow results.
        if (!crossOverChildren || reinterpret_cast<HWND>(wParam) != child.m_hWnd) return false;
        SetCursor(LoadCursor(nullptr, IDC_CROSS));
        return r = TRUE, true;
    };

    sendMouse(child, QEvent::MouseMove, {5, 5}, Qt::NoButton, Qt::NoButton);
    // The parent is asked with the child's handle in wParam, and with HTCLIENT and the triggering
    // WM_MOUSEMOVE packed into lParam.
    EXPECT_EQ(asked, (std::vector<std::pair<WPARAM, LPARAM>>{
                         {reinterpret_cast<WPARAM>(child.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)}}));
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_CROSS));
    // The chosen cursor also reaches the child's Qt widget as its shape.
    EXPECT_EQ(platform::gui::windowWidget(child)->cursor().shape(), Qt::CrossCursor);

    crossOverChildren = false;
    sendMouse(child, QEvent::MouseMove, {6, 6}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
    EXPECT_EQ(platform::gui::windowWidget(child)->cursor().shape(), Qt::ArrowCursor);
}

TEST(WindowInput, KeysAndCharactersReachTheFocusWindowUnlessAParentTakesThem) {
    RecordingWnd parent, child;
    ASSERT_TRUE(parent.createPopup(CRect(0, 0, 100, 100)));
    ASSERT_TRUE(child.createChild(parent, CRect(10, 10, 60, 60), 5));
    std::vector<std::pair<UINT, WPARAM>> keys;
    for (const UINT m : {WM_KEYDOWN, WM_KEYUP, WM_CHAR}) {
        child.handlers[m] = [&keys, m](WPARAM wParam, LPARAM, LRESULT&) {
            keys.emplace_back(m, wParam);
            return false;
        };
    }
    std::vector<HWND> offeredFor;
    // The parent's preTranslate is offered messages meant for its focused child. Returning true
    // for WM_CHAR 'x' swallows it, so the child never gets a WM_CHAR for x.
    parent.preTranslate = [&](const MSG& msg) {
        offeredFor.push_back(msg.hwnd);
        return msg.message == WM_CHAR && msg.wParam == u'x';
    };
    child.SetFocus();
    // Qt gives the keys to another window's widget: they still go to the focus window.
    QWidget* widget = platform::gui::windowWidget(parent);
    const auto press = [&](int key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
        QCoreApplication::sendEvent(widget, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
        QCoreApplication::sendEvent(widget, &up);
    };
    press(Qt::Key_X, "x");
    // Empty text gives no WM_CHAR. Key_F4 maps to VK_F1 + 3.
    press(Qt::Key_F4, "");
    // KeypadModifier picks the keypad code VK_SUBTRACT, and the text still gives WM_CHAR '-'.
    press(Qt::Key_Minus, "-", Qt::KeypadModifier);
    press(Qt::Key_PageDown, "");
    // The virtual key comes from the Qt key and the character from the text. So A with text 0x00E9
    // gives a keydown 'A' and a WM_CHAR 0x00E9.
    press(Qt::Key_A, QString(QChar(0x00E9)));

    // Each WM_CHAR sits between the keydown and keyup of its key.
    EXPECT_EQ(keys, (std::vector<std::pair<UINT, WPARAM>>{{WM_KEYDOWN, 'X'},
                                                          {WM_KEYUP, 'X'},
                                                          {WM_KEYDOWN, VK_F1 + 3},
                                                          {WM_KEYUP, VK_F1 + 3},
                                                          {WM_KEYDOWN, VK_SUBTRACT},
                                                          {WM_CHAR, u'-'},
                                                          {WM_KEYUP, VK_SUBTRACT},
                                                          {WM_KEYDOWN, VK_NEXT},
                                                          {WM_KEYUP, VK_NEXT},
                                                          {WM_KEYDOWN, 'A'},
                                                          {WM_CHAR, 0x00E9},
                                                          {WM_KEYUP, 'A'}}));
    ASSERT_FALSE(offeredFor.empty());
    // Every message offered to preTranslate is addressed to the focus child, not to the parent
    // whose widget Qt used.
    EXPECT_TRUE(std::all_of(offeredFor.begin(), offeredFor.end(), [&](HWND h) { return h == child.m_hWnd; }));
}

TEST(WindowInput, FocusMessagesNameTheOtherWindow) {
    RecordingWnd parent, first, second;
    ASSERT_TRUE(parent.createPopup(CRect(0, 0, 100, 100)));
    ASSERT_TRUE(first.createChild(parent, CRect(0, 0, 40, 40), 1));
    ASSERT_TRUE(second.createChild(parent, CRect(50, 0, 90, 40), 2));
    std::vector<std::tuple<int, UINT, HWND>> seen;
    // tag tells which child recorded each focus message.
    for (auto [window, tag] : {std::pair{&first, 1}, std::pair{&second, 2}}) {
        for (const UINT m : {WM_SETFOCUS, WM_KILLFOCUS}) {
            window->handlers[m] = [&seen, tag, m](WPARAM wParam, LPARAM, LRESULT&) {
                seen.emplace_back(tag, m, reinterpret_cast<HWND>(wParam));
                return false;
            };
        }
    }
    first.SetFocus();
    seen.clear();
    // SetFocus returns the window that lost the focus.
    EXPECT_EQ(second.SetFocus(), &first);
    EXPECT_EQ(GetFocus(), second.m_hWnd);
    // The losing window hears first and is told the new focus. The gaining window then hears which
    // window had it.
    EXPECT_EQ(seen, (std::vector<std::tuple<int, UINT, HWND>>{{1, WM_KILLFOCUS, second.m_hWnd},
                                                              {2, WM_SETFOCUS, first.m_hWnd}}));
}

TEST(WindowInput, ToolPopupShownWithoutActivationLeavesTheFocusAlone) {
    RecordingWnd main, child;
    ASSERT_TRUE(main.createPopup(CRect(0, 0, 200, 200)));
    ASSERT_TRUE(child.createChild(main, CRect(10, 10, 60, 60), 1));
    // Events are processed so Qt finishes showing the windows before the focus is set and the
    // recorded messages are cleared.
    QCoreApplication::processEvents();
    child.SetFocus();
    QCoreApplication::processEvents();
    child.messages.clear();

    RecordingWnd tip;
    ASSERT_TRUE(
        tip.CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, nullptr, u"", WS_POPUP, CRect(20, 20, 80, 40), &main, 0));
    // SWP_NOACTIVATE with SWP_SHOWWINDOW shows the tip without taking the focus from the child.
    tip.SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    QCoreApplication::processEvents();
    EXPECT_TRUE(tip.IsWindowVisible());
    EXPECT_EQ(GetFocus(), child.m_hWnd);
    EXPECT_TRUE(child.only({WM_KILLFOCUS}).empty());
    EXPECT_TRUE(tip.only({WM_SETFOCUS}).empty());
    // Qt is told to show the tip's widget without activating it.
    EXPECT_TRUE(platform::gui::windowWidget(tip)->testAttribute(Qt::WA_ShowWithoutActivating));
}

TEST(WindowInput, DeviceArrivalReachesEveryTopLevelWindow) {
    RecordingWnd first, second, child;
    ASSERT_TRUE(first.createPopup(CRect(0, 0, 50, 50)));
    // Both popups are top-level and receive the broadcast. The child does not.
    ASSERT_TRUE(second.createPopup(CRect(60, 0, 110, 50), WS_POPUP));
    ASSERT_TRUE(child.createChild(first, CRect(0, 0, 10, 10), 1));
    std::vector<WPARAM> arrivals;
    std::vector<DEV_BROADCAST_VOLUME> volumes;
    for (RecordingWnd* window : {&first, &second}) {
        window->handlers[WM_DEVICECHANGE] = [&](WPARAM wParam, LPARAM lParam, LRESULT&) {
            arrivals.push_back(wParam);
            volumes.push_back(*reinterpret_cast<const DEV_BROADCAST_VOLUME*>(lParam));
            return false;
        };
    }
    // The scripted source lets the test report arrivals and removals whenever it likes.
    testsupport::ScriptedDeviceArrivalSource source;
    {
        // The broadcast delivers only while it exists. The arrive after this block shows that
        // destroying it stops delivery.
        platform::gui::DeviceArrivalBroadcast broadcast(source);
        source.arrive();
        EXPECT_EQ(arrivals, (std::vector<WPARAM>{DBT_DEVICEARRIVAL, DBT_DEVICEARRIVAL}));
        EXPECT_TRUE(child.only({WM_DEVICECHANGE}).empty());
        // An arrival with no drive letter has an empty unit mask.
        EXPECT_EQ(volumes.back().dbcv_unitmask, 0u);

        // A volume's letter is its unit-mask bit, its flags come along.
        source.arrive(u'F', DBTF_NET);
        EXPECT_EQ(arrivals.back(), DBT_DEVICEARRIVAL);
        EXPECT_EQ(volumes.back().dbcv_size, sizeof(DEV_BROADCAST_VOLUME));
        EXPECT_EQ(volumes.back().dbcv_devicetype, DBT_DEVTYP_VOLUME);
        // The letter's offset from 'A' picks the bit: F gives bit 5, Z gives bit 25.
        EXPECT_EQ(volumes.back().dbcv_unitmask, 1u << 5);
        EXPECT_EQ(volumes.back().dbcv_flags, DBTF_NET);
        source.removeComplete(u'Z');
        EXPECT_EQ(arrivals.back(), DBT_DEVICEREMOVECOMPLETE);
        EXPECT_EQ(volumes.back().dbcv_unitmask, 1u << 25);
        EXPECT_EQ(volumes.back().dbcv_flags, 0);
        // Keeps only the first two entries, so the threaded arrival below must bring the count to
        // 2 + 2.
        arrivals.resize(2);

        // Reported on another thread, it is sent on the UI thread.
        std::thread([&source] { source.arrive(); }).join();
        QCoreApplication::processEvents();
        EXPECT_EQ(arrivals.size(), 4u);
    }
    source.arrive();
    // With the broadcast gone, the source's reports reach no window.
    EXPECT_EQ(arrivals.size(), 4u);

    // SendMessageToDescendants does reach the child windows, which the broadcast skips.
    first.SendMessageToDescendants(WM_DEVICECHANGE, DBT_DEVICEARRIVAL);
    EXPECT_EQ(child.only({WM_DEVICECHANGE}).size(), 1u);
}

}  // namespace
