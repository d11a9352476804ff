/*
 * Turns a point in a window's client coordinates into a point in its top-level Qt window and hands
 * QTest mouse and key events to that QWindow, so Qt's own window-layer routing decides which
 * widget gets them. The wheel is the exception: it is built by hand and sent straight to the
 * window's own widget.
 */
#include "support/RealInput.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

namespace testsupport::input {
namespace {

struct Target {
    QWindow* window;
    QPoint at;  // in the top-level window
};

// The point goes client to screen through Win32, then screen to the top-level window through Qt,
// because the events are posted on the top-level window and not on the window named.
Target targetOf(HWND window, POINT client) {
    ::ClientToScreen(window, &client);
    QWidget* top = platform::gui::windowWidget(window)->window();
    // Forces the native window into existence, so windowHandle() returns a QWindow rather than
    // null.
    top->winId();
    QWindow* handle = top->windowHandle();
    return Target{handle, handle->mapFromGlobal(QPoint(client.x, client.y))};
}

}  // namespace

void press(HWND window, POINT client, Qt::MouseButton button) {
    const Target t = targetOf(window, client);
    QTest::mousePress(t.window, button, Qt::NoModifier, t.at);
}

void release(HWND window, POINT client, Qt::MouseButton button) {
    const Target t = targetOf(window, client);
    QTest::mouseRelease(t.window, button, Qt::NoModifier, t.at);
}

void click(HWND window, POINT client, Qt::MouseButton button) {
    const Target t = targetOf(window, client);
    QTest::mouseClick(t.window, button, Qt::NoModifier, t.at);
}

void doubleClick(HWND window, POINT client) {
    const Target t = targetOf(window, client);
    QTest::mouseDClick(t.window, Qt::LeftButton, Qt::NoModifier, t.at);
}

void move(HWND window, POINT client) {
    const Target t = targetOf(window, client);
    QTest::mouseMove(t.window, t.at);
}

void key(HWND window, Qt::Key key) {
    // The point {0,0} only serves to find the top-level window; Qt then delivers the key to
    // whichever widget has the focus.
    QTest::keyClick(targetOf(window, POINT{0, 0}).window, key);
}

void wheel(HWND window, POINT client, int delta) {
    QWidget* widget = platform::gui::windowWidget(window);
    ::ClientToScreen(window, &client);
    const QPointF global(client.x, client.y);
    // The vertical angle delta carries `delta`, and the position is local to the widget; sendEvent
    // skips Qt's window routing.
    QWheelEvent event(widget->mapFromGlobal(global), global, QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

}  // namespace testsupport::input
