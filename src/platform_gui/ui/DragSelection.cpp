/*
 * Answers X11 requests for the XdndSelection itself instead of leaving them to Qt. The first call
 * to serveDragSelection that has a function and an xcb connection creates one SelectionServer,
 * parented to the application and installed as a native event filter; later calls only swap the
 * function it reads. For each request it writes the offered targets or the URI list into the
 * requestor's property, then sends a SelectionNotify.
 */
#include "DragSelection.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>

#include "Xcb.h"

namespace platform::gui {
namespace {

constexpr char kUriList[] = "text/uri-list";

// Lives as long as the application, which removes its filters when it goes.
class SelectionServer final : public QObject, public QAbstractNativeEventFilter {
public:
    explicit SelectionServer(xcb_connection_t* connection)
        : QObject(qApp),
          connection_(connection),
          selection_(xcb::atom(connection, "XdndSelection")),
          targets_(xcb::atom(connection, "TARGETS")),
          uriList_(xcb::atom(connection, kUriList)) {
        qApp->installNativeEventFilter(this);
    }

    DragUriList uriList;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        // With no function set every event passes on to Qt, which is how an empty function hands
        // the selection back.
        if (!uriList || type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The mask clears the bit X sets on events delivered by SendEvent, so a forwarded request
        // still matches.
        if ((event->response_type & 0x7F) != XCB_SELECTION_REQUEST) return false;
        // A copy: making the data may run the event loop.
        const xcb_selection_request_event_t request = *reinterpret_cast<const xcb_selection_request_event_t*>(event);
        // Requests for other selections, such as the clipboard, stay with Qt, and a selection atom
        // of none is never served.
        if (request.selection != selection_ || selection_ == XCB_ATOM_NONE) return false;
        answer(request);
        return true;
    }

private:
    void answer(const xcb_selection_request_event_t& request) {
        // Clients of the obsolete convention name no property.
        const xcb_atom_t property = request.property != XCB_ATOM_NONE ? request.property : request.target;
        bool answered = false;
        if (request.target == targets_) {
            const xcb_atom_t offered[] = {targets_, uriList_};
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32, 2,
                                offered);
            answered = true;
        } else if (request.target == uriList_) {
            // Copied so that a function set while the data is made leaves this one alive until it
            // returns.
            const DragUriList current = uriList;
            const QByteArray data = current();
            if (!data.isEmpty()) {
                xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, uriList_, 8,
                                    static_cast<uint32_t>(data.size()), data.constData());
                answered = true;
            }
        }
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        // A notify with no property tells the requestor the conversion failed, as for an unknown
        // target or empty data.
        notify.property = answered ? property : xcb_atom_t{XCB_ATOM_NONE};
        xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&notify));
        xcb_flush(connection_);
    }

    xcb_connection_t* connection_;
    xcb_atom_t selection_;
    xcb_atom_t targets_;
    xcb_atom_t uriList_;
};

QPointer<SelectionServer>& server() {
    static QPointer<SelectionServer> instance;
    return instance;
}

}  // namespace

void serveDragSelection(DragUriList uriList) {
    if (!server()) {
        xcb_connection_t* connection = uriList ? xcb::connection() : nullptr;
        if (!connection) return;
        // Parented to qApp, so the QPointer clears when the application destroys the server and a
        // later call builds a new one.
        server() = new SelectionServer(connection);
    }
    server()->uriList = std::move(uriList);
}

}  // namespace platform::gui
