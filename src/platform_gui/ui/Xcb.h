#pragma once
// The few X11 requests the program makes beside Qt's, on Qt's own connection.
#include <xcb/xcb.h>

namespace platform::gui::xcb {

// Qt's connection to the X server; null off X11 or before the application.
xcb_connection_t* connection();
// The atom named `name`; XCB_ATOM_NONE when the server gives none.
xcb_atom_t atom(xcb_connection_t* connection, const char* name);

}  // namespace platform::gui::xcb
