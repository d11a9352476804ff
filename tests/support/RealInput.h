#pragma once
// Input as a user gives it: mouse and key events handed to Qt's window
// system layer on the window's top-level window, so Qt's own routing, double
// clicks, grabs and enter/leave run before the program's window layer sees
// them. Points are in the client coordinates of the window named.
#include <Qt>

#include "platform_gui/ui/Window.h"

namespace testsupport::input {

void press(HWND window, POINT client, Qt::MouseButton button = Qt::LeftButton);
void release(HWND window, POINT client, Qt::MouseButton button = Qt::LeftButton);
void click(HWND window, POINT client, Qt::MouseButton button = Qt::LeftButton);
// Two clicks close enough in time and place to make a double click.
void doubleClick(HWND window, POINT client);
// A move with the buttons as the presses so far left them.
void move(HWND window, POINT client);
// A press and release of `key` for the window's top-level window; Qt hands it
// to the focus.
void key(HWND window, Qt::Key key);
// A wheel turn of `delta` (120 a notch, negative towards the user) over
// the point.
void wheel(HWND window, POINT client, int delta);

}  // namespace testsupport::input
