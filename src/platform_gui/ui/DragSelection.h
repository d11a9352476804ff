#pragma once
// The X11 side of dragging files out: the drop target reads the data of a
// drag from the XdndSelection, which the dragging process owns. Qt's xcb
// plugin answers only requests whose time stamp is the drag's last position
// or drop, or that come from the window the drop went to. GTK 4 targets
// (Nautilus) ask with CurrentTime from a window of their own while the
// pointer still hovers, so Qt answered them with nothing and the file
// manager copied nothing. This answers every request for the selection
// itself.
#include <QByteArray>
#include <functional>

namespace platform::gui {

// The data of the drag this process runs or ran last as a "text/uri-list";
// empty refuses the request.
using DragUriList = std::function<QByteArray()>;

// From now on requests for the XdndSelection are answered from `uriList`;
// an empty function leaves them to Qt. Does nothing off X11.
void serveDragSelection(DragUriList uriList);

}  // namespace platform::gui
