#pragma once
// A caption drag the window manager carries out. On X11 the program asks for
// it (_NET_WM_MOVERESIZE) while it handles the press; when the button went up
// before the window manager took the pointer, the release reaches the program
// instead, and several window managers would go on moving the window until
// the next click. The program then cancels the move itself.
#include <QPoint>

class QWindow;

namespace platform::gui {

// Asks the window manager to move the window with the pointer; false where
// there is none to ask.
bool startSystemMove(QWindow& window);
// The left button went up where the program heard it: a move asked for since
// the last press ends.
void endSystemMoveOnRelease(QPoint screen);
// A press: a move asked for before has ended by the window manager's hand.
void forgetSystemMove();

}  // namespace platform::gui
