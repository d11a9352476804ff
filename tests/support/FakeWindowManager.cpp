/*
 * Speaks the X protocol through xcb as a minimal window manager for moves. The constructor
 * advertises _NET_WM_MOVERESIZE in _NET_SUPPORTED on the root window and listens for substructure
 * events there. settle() drains the queued events into handle(), which starts a move on a move
 * request, follows pointer motion, and ends the move on a button press or release or on a cancel
 * for the moving window. startMove, follow and endMove share the move state: moving_ plus the
 * starting pointer and corner. Without a connection, settle() and the destructor do nothing.
 */
#include "support/FakeWindowManager.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace testsupport {
namespace {

// Values of the action word, data32[2], of a _NET_WM_MOVERESIZE client message.
constexpr uint32_t kMove = 8;
constexpr uint32_t kCancel = 11;

// xcb hands back replies and events allocated with malloc for the caller to free; ReplyPtr frees
// them on every return path.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

}  // namespace

FakeWindowManager::FakeWindowManager(const std::string& display) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(display.c_str(), &screenNumber);
    // xcb_connect returns a connection object even when it fails, and that object must still be
    // disconnected; connection_ stays null, so connected() reports false.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    connection_ = connection;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // Steps to the screen number that xcb_connect parsed from the display string.
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    root_ = screens.data->root;
    moveResize_ = atom("_NET_WM_MOVERESIZE");
    const xcb_atom_t supported = atom("_NET_SUPPORTED");
    // Replaces _NET_SUPPORTED with this single atom, so clients see moves as supported.
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root_, supported, XCB_ATOM_ATOM, 32, 1, &moveResize_);
    // The clients' requests come as client messages to the root window.
    const uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &events);
    // Sends the setup requests and handles anything the server already queued.
    settle();
}

FakeWindowManager::~FakeWindowManager() {
    if (!connection_) return;
    // Takes the advertisement back before the connection closes, so the root window keeps no
    // _NET_SUPPORTED from this object.
    xcb_delete_property(connection_, root_, atom("_NET_SUPPORTED"));
    xcb_flush(connection_);
    xcb_disconnect(connection_);
}

xcb_atom_t FakeWindowManager::atom(const char* name) {
    const ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    // XCB_NONE when the server gave no reply.
    return reply ? reply->atom : XCB_NONE;
}

void FakeWindowManager::settle() {
    if (!connection_) return;
    // A round trip: whatever the server sent before has arrived.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    while (const ReplyPtr<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}) handle(*event);
    // Sends the configure and ungrab requests that handling the events queued.
    xcb_flush(connection_);
}

void FakeWindowManager::handle(const xcb_generic_event_t& event) {
    // Masks off the top bit, which the server sets on events another client sent with SendEvent,
    // as the clients' move requests are.
    switch (event.response_type & 0x7F) {
        case XCB_CLIENT_MESSAGE: {
            const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
            if (message.type != moveResize_) break;
            // A move request while a move is running counts and grabs again for the new window; a
            // cancel counts only for the window being moved.
            if (message.data.data32[2] == kMove) startMove(message.window);
            if (message.data.data32[2] == kCancel && message.window == moving_) endMove();
            break;
        }
        case XCB_MOTION_NOTIFY: {
            const auto& motion = reinterpret_cast<const xcb_motion_notify_event_t&>(event);
            follow(motion.root_x, motion.root_y);
            break;
        }
        // The grab routes every button event to this connection, so any press or release ends the
        // move, whichever window it is over.
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE:
            endMove();
            break;
        default:
            break;
    }
}

// Takes the pointer whether a button is down or not.
void FakeWindowManager::startMove(xcb_window_t window) {
    // Counted before anything can fail, so moveRequests() includes moves that never began.
    ++moveRequests_;
    const ReplyPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
    const ReplyPtr<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr));
    const ReplyPtr<xcb_grab_pointer_reply_t> grab(xcb_grab_pointer_reply(
        connection_,
        xcb_grab_pointer(connection_, 0, root_,
                         XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION,
                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
        nullptr));
    // If the geometry, the pointer query or the grab fails, moving_ keeps its old value and no new
    // move starts.
    if (!geometry || !pointer || !grab || grab->status != XCB_GRAB_STATUS_SUCCESS) return;
    moving_ = window;
    pointerX_ = pointer->root_x;
    pointerY_ = pointer->root_y;
    windowX_ = geometry->x;
    windowY_ = geometry->y;
}

void FakeWindowManager::follow(int16_t x, int16_t y) {
    if (moving_ == XCB_NONE) return;
    // Keeps the window's offset to the pointer. A move begun with the window at (100, 50) and the
    // pointer at (120, 60) puts the window at (130, 80) when the pointer reaches (150, 90).
    const uint32_t place[] = {static_cast<uint32_t>(windowX_ + x - pointerX_),
                              static_cast<uint32_t>(windowY_ + y - pointerY_)};
    xcb_configure_window(connection_, moving_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
}

void FakeWindowManager::endMove() {
    if (moving_ == XCB_NONE) return;
    // Clearing moving_ makes a second end, such as the release after a cancel, do nothing.
    moving_ = XCB_NONE;
    xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
}

}  // namespace testsupport
