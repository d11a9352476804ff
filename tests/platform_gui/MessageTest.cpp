// Messages: default processing, reflection to the child, destroyed windows,
// destruction order and double clicks.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <thread>

#include "WindowTestSupport.h"
#include "platform/errors/LastError.h"

namespace {

using testsupport::RecordingWnd;

// A handler returning true makes its result final and stops default processing; erasing it brings
// default processing back.
TEST(WindowMessages, HandlerWithAndWithoutDefaultProcessing) {
    RecordingWnd window;
    ASSERT_TRUE(window.createPopup(CRect(0, 0, 10, 10), WS_POPUP));
    // The comma expression sets the result to TRUE and returns true. The text is never stored, so
    // it reads back empty.
    window.handlers[WM_SETTEXT] = [](WPARAM, LPARAM, LRESULT& r) { return r = TRUE, true; };
    window.SetWindowText(u"swallowed");
    CString text;
    window.GetWindowText(text);
    EXPECT_EQ(text, u"");

    // Default() runs the default processing from inside the handler, so the text is still stored.
    window.handlers[WM_SETTEXT] = [&window](WPARAM, LPARAM, LRESULT& r) { return r = window.Default(), true; };
    window.SetWindowText(u"kept");
    window.GetWindowText(text);
    EXPECT_EQ(text, u"kept");

    window.handlers.erase(WM_SETTEXT);
    window.SetWindowText(u"default");
    window.GetWindowText(text);
    EXPECT_EQ(text, u"default");
}

TEST(WindowMessages, ReflectedMessagesHandledByTheChildNeverReachTheParent) {
    RecordingWnd parent;
    ASSERT_TRUE(parent.createPopup(CRect(0, 0, 100, 100)));
    RecordingWnd child;
    ASSERT_TRUE(child.createChild(parent, CRect(10, 10, 50, 30), 7));

    // The fields are the sender (the child), id 7 and the code NM_CLICK; each case gives the
    // parent the child's handle or id 7 to find it by.
    NMHDR header{child.m_hWnd, 7, NM_CLICK};
    DRAWITEMSTRUCT draw;
    draw.CtlType = ODT_BUTTON;
    draw.CtlID = 7;
    draw.hwndItem = child.m_hWnd;
    MEASUREITEMSTRUCT measure;
    measure.CtlType = ODT_LISTBOX;
    measure.CtlID = 7;
    struct Case {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    const Case cases[] = {
        {WM_NOTIFY, 7, reinterpret_cast<LPARAM>(&header)},
        {WM_COMMAND, MAKEWPARAM(7, BN_CLICKED), reinterpret_cast<LPARAM>(child.m_hWnd)},
        {WM_CTLCOLORSTATIC, 0, reinterpret_cast<LPARAM>(child.m_hWnd)},
        {WM_DRAWITEM, 7, reinterpret_cast<LPARAM>(&draw)},
        {WM_MEASUREITEM, 7, reinterpret_cast<LPARAM>(&measure)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The child handles it: the parent sees the message arrive but none
        // of its handlers runs, and the child's result comes back.
        std::vector<UINT> reflected;
        // Reflected messages reach the child under WM_REFLECT_BASE plus the original message.
        child.handlers[WM_REFLECT_BASE + c.message] = [&](WPARAM, LPARAM, LRESULT& r) {
            reflected.push_back(c.message);
            return r = 0x55, true;
        };
        parent.messages.clear();
        // If this sum is unchanged, the parent's command and notify handling never ran.
        const int handledBefore = parent.commands + parent.notifies;
        EXPECT_EQ(parent.SendMessage(c.message, c.wParam, c.lParam), 0x55);
        EXPECT_EQ(reflected, std::vector<UINT>{c.message});
        EXPECT_TRUE(parent.messages.empty());
        EXPECT_EQ(parent.commands + parent.notifies, handledBefore);

        // The child leaves it: the parent's handlers get it.
        child.handlers.erase(WM_REFLECT_BASE + c.message);
        parent.SendMessage(c.message, c.wParam, c.lParam);
        EXPECT_EQ(parent.only({c.message}), std::vector<UINT>{c.message});
    }
    // Only the WM_NOTIFY and WM_COMMAND cases raise these counters, and only in the half where the
    // child leaves the message, so each counter reaches 1.
    EXPECT_EQ(parent.notifies, 1);
    EXPECT_EQ(parent.commands, 1);
}

TEST(WindowMessages, DestroyedWindowsGetNothing) {
    RecordingWnd window;
    ASSERT_TRUE(window.createPopup(CRect(0, 0, 10, 10)));
    const HWND handle = window.m_hWnd;
    window.PostMessage(WM_USER + 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.only({WM_USER + 1}).size(), 1u);

    ASSERT_TRUE(window.DestroyWindow());
    EXPECT_EQ(window.m_hWnd, nullptr);
    EXPECT_FALSE(IsWindow(handle));
    window.messages.clear();
    // Clearing the error first proves that SendMessageW set ERROR_INVALID_WINDOW_HANDLE.
    SetLastError(0);
    EXPECT_EQ(SendMessageW(handle, WM_USER + 2, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);

    // A post made before the window went, from another thread, is dropped.
    RecordingWnd other;
    ASSERT_TRUE(other.createPopup(CRect(0, 0, 10, 10)));
    const HWND otherHandle = other.m_hWnd;
    BOOL posted = FALSE;
    // The post succeeds while the window is alive, but it stays queued until processEvents runs.
    std::thread([&] { posted = PostMessageW(otherHandle, WM_USER + 3, 0, 0); }).join();
    EXPECT_TRUE(posted);
    // The window is destroyed before the queue is processed, so the queued WM_USER + 3 must never
    // arrive.
    other.DestroyWindow();
    QCoreApplication::processEvents();
    EXPECT_TRUE(other.only({WM_USER + 3}).empty());
    BOOL late = TRUE;
    std::thread([&] { late = PostMessageW(otherHandle, WM_USER + 3, 0, 0); }).join();
    EXPECT_FALSE(late);
    // The send to the first window's old handle reached nothing, since its record has stayed empty
    // since the clear.
    EXPECT_TRUE(window.messages.empty());

    // Handles are never given again.
    RecordingWnd next;
    ASSERT_TRUE(next.createPopup(CRect(0, 0, 10, 10)));
    EXPECT_NE(next.m_hWnd, handle);
    EXPECT_NE(next.m_hWnd, otherHandle);
}

TEST(WindowMessages, DestroyGoesDownAndNcDestroyComesBackUp) {
    std::vector<std::pair<int, UINT>> order;
    RecordingWnd parent, child;
    ASSERT_TRUE(parent.createPopup(CRect(0, 0, 50, 50)));
    ASSERT_TRUE(child.createChild(parent, CRect(0, 0, 10, 10), 1));
    // The handlers return false, so default destruction still runs and they only record the order.
    for (auto [window, tag] : {std::pair{&parent, 1}, std::pair{&child, 2}}) {
        for (const UINT m : {WM_DESTROY, WM_NCDESTROY}) {
            window->handlers[m] = [&order, tag, m](WPARAM, LPARAM, LRESULT&) {
                order.emplace_back(tag, m);
                return false;
            };
        }
    }
    const HWND childHandle = child.m_hWnd;
    parent.DestroyWindow();
    // WM_DESTROY goes to the parent first and then the child; WM_NCDESTROY reaches the child first
    // and then the parent.
    EXPECT_EQ(order, (std::vector<std::pair<int, UINT>>{
                         {1, WM_DESTROY}, {2, WM_DESTROY}, {2, WM_NCDESTROY}, {1, WM_NCDESTROY}}));
    EXPECT_FALSE(IsWindow(childHandle));
    // The child object loses its handle even though only the parent was destroyed.
    EXPECT_EQ(child.m_hWnd, nullptr);
}

TEST(WindowMessages, SecondFastPressIsADoubleClickOnlyWithCsDblClks) {
    struct Case {
        const char* name;
        LPCWSTR className;
        UINT secondPress;
    };
    // This class lacks CS_DBLCLKS. The other case passes nullptr and is expected to double-click,
    // so its default class has CS_DBLCLKS.
    const LPCWSTR plainClass = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW);
    for (const Case& c : {Case{"CS_DBLCLKS", nullptr, WM_LBUTTONDBLCLK}, Case{"without", plainClass, WM_LBUTTONDOWN}}) {
        SCOPED_TRACE(c.name);
        RecordingWnd window;
        ASSERT_TRUE(window.createPopup(CRect(0, 0, 40, 40), WS_POPUP | WS_VISIBLE, c.className));
        QWidget* widget = platform::gui::windowWidget(window);
        // Each event carries an explicit timestamp in milliseconds. A release reports no button
        // held.
        const auto click = [&](QEvent::Type type, quint64 time) {
            QMouseEvent event(type, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            event.setTimestamp(time);
            QCoreApplication::sendEvent(widget, &event);
        };
        window.messages.clear();
        click(QEvent::MouseButtonPress, 1000);
        click(QEvent::MouseButtonRelease, 1050);
        // Qt's double click comes 200 ms after the first press. It becomes WM_LBUTTONDBLCLK only
        // when the class has CS_DBLCLKS, and WM_LBUTTONDOWN otherwise.
        click(QEvent::MouseButtonDblClick, 1200);
        click(QEvent::MouseButtonRelease, 1250);
        // Too late for another double click: a plain press.
        click(QEvent::MouseButtonPress, 5000);
        const auto buttons = window.only({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK});
        EXPECT_EQ(buttons,
                  (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, c.secondPress, WM_LBUTTONUP, WM_LBUTTONDOWN}));
    }
}

}  // namespace
