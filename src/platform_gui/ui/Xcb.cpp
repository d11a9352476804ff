/*
 * Provides X11 access on the connection Qt already holds: connection() takes it from Qt's X11
 * native interface, and atom() interns a name on it.
 */
#include "Xcb.h"

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

namespace platform::gui::xcb {

xcb_connection_t* connection() {
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    // only_if_exists 0 asks the server to create a missing atom; waiting for the reply blocks.
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    // XCB allocates replies with malloc, and free on null does nothing.
    std::free(reply);
    return found;
}

}  // namespace platform::gui::xcb
