#include "SystemMove.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWindow>
#include <cstdlib>
#include <memory>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace platform::gui {
namespace {

// The window whose move was asked for since the last press.
QPointer<QWindow> moving;

#if QT_CONFIG(xcb)
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

constexpr uint32_t kMoveResizeCancel = 11;
constexpr uint32_t kLeftButton = 1;
// The request comes from an application, not from a pager.
constexpr uint32_t kFromApplication = 1;

// Sends _NET_WM_MOVERESIZE_CANCEL for the window to the root window, where
// the window manager listens, as the move itself was asked for.
void cancelMove(QWindow& window, QPoint screen) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return;
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window.winId());
    static constexpr char kName[] = "_NET_WM_MOVERESIZE";
    const ReplyPtr<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr));
    const ReplyPtr<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, id), nullptr));
    if (!atom || !tree) return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = atom->atom;
    event.data.data32[0] = static_cast<uint32_t>(screen.x());
    event.data.data32[1] = static_cast<uint32_t>(screen.y());
    event.data.data32[2] = kMoveResizeCancel;
    event.data.data32[3] = kLeftButton;
    event.data.data32[4] = kFromApplication;
    xcb_send_event(connection, 0, tree->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
}
#else
void cancelMove(QWindow&, QPoint) {}
#endif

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
