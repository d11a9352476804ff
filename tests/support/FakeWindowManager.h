#pragma once
// A window manager on a test's X server as far as window moves go: it tells
// the clients that it carries out _NET_WM_MOVERESIZE and, asked to move a
// window, takes the pointer and moves the window with it until a button goes
// up or down or the client cancels the move, as several window managers do
// (a move asked for after the button went up so goes on until the next
// click). It acts only in settle(), so the test decides when.
#include <xcb/xcb.h>

#include <string>

namespace testsupport {

class FakeWindowManager {
public:
    explicit FakeWindowManager(const std::string& display);
    ~FakeWindowManager();
    FakeWindowManager(const FakeWindowManager&) = delete;
    FakeWindowManager& operator=(const FakeWindowManager&) = delete;

    bool connected() const { return connection_ != nullptr; }
    // Handles everything the server sent it up to now.
    void settle();
    // The moves asked for so far.
    int moveRequests() const { return moveRequests_; }
    // Whether it moves a window with the pointer now.
    bool moving() const { return moving_ != XCB_NONE; }

private:
    xcb_atom_t atom(const char* name);
    void handle(const xcb_generic_event_t& event);
    void startMove(xcb_window_t window);
    void follow(int16_t x, int16_t y);
    void endMove();

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_atom_t moveResize_ = XCB_NONE;
    xcb_window_t moving_ = XCB_NONE;
    // The pointer and the window's corner when the move began.
    int16_t pointerX_ = 0, pointerY_ = 0, windowX_ = 0, windowY_ = 0;
    int moveRequests_ = 0;
};

}  // namespace testsupport
