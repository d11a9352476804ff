#include "SystemMove.h"

#include <QPointer>
#include <QWindow>
#include <cstdlib>
#include <memory>

#include "Xcb.h"

namespace platform::gui {
namespace {

// The window whose move was asked for since the last press.
QPointer<QWindow> moving;

constexpr uint32_t kMoveResizeCancel = 11;
constexpr uint32_t kLeftButton = 1;
// The request comes from an application, not from a pager.
constexpr uint32_t kFromApplication = 1;

// Sends _NET_WM_MOVERESIZE_CANCEL for the window to the root window, where
// the window manager listens, as the move itself was asked for.
void cancelMove(QWindow& window, QPoint screen) {
    xcb_connection_t* connection = xcb::connection();
    if (!connection) return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t moveResize = xcb::atom(connection, "_NET_WM_MOVERESIZE");
    const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, id), nullptr), &std::free);
    if (moveResize == XCB_ATOM_NONE || !tree) return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = moveResize;
    event.data.data32[0] = static_cast<uint32_t>(screen.x());
    event.data.data32[1] = static_cast<uint32_t>(screen.y());
    event.data.data32[2] = kMoveResizeCancel;
    event.data.data32[3] = kLeftButton;
    event.data.data32[4] = kFromApplication;
    xcb_send_event(connection, 0, tree->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
}

}  // namespace

bool startSystemMove(QWindow& window) {
    if (!window.startSystemMove()) return false;
    moving = &window;
    return true;
}

void endSystemMoveOnRelease(QPoint screen) {
    QWindow* window = moving;
    moving = nullptr;
    if (window) cancelMove(*window, screen);
}

void forgetSystemMove() {
    moving = nullptr;
}

}  // namespace platform::gui
