/*
 * Delivers a message to many windows. broadcastToTopLevel first collects the windows of the
 * top-level host widgets, then dispatches to each one that is still live. The device broadcast
 * subscribes to a volume source and turns each event into WM_DEVICECHANGE through
 * broadcastToTopLevel, queuing it to the UI thread when reported elsewhere.
 * SendMessageToDescendants recurses over the child lists, parents first.
 */
#include "Broadcast.h"

#include <QApplication>

#include "HostWidget.h"
#include "WindowObject.h"

namespace platform::gui {

int broadcastToTopLevel(UINT message, WPARAM wParam, LPARAM lParam) {
    // Handles first: a handler may create or destroy windows.
    std::vector<HWND> targets;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const auto* host = dynamic_cast<HostWidget*>(widget);
        if (host && IsWindow(host->window())) targets.push_back(host->window());
    }
    int reached = 0;
    for (const HWND target : targets) {
        const auto object = windowObject(target);
        // A window destroyed or being destroyed since its handle was collected is skipped, as is
        // any that is a child, and neither is counted in the answer.
        if (!object || object->destroying || object->isChild()) continue;
        dispatch(*object, message, wParam, lParam);
        ++reached;
    }
    return reached;
}

namespace {

void broadcastVolumeEvent(const platform::VolumeEvent& event) {
    DEV_BROADCAST_VOLUME volume{};
    volume.dbcv_size = sizeof volume;
    volume.dbcv_devicetype = DBT_DEVTYP_VOLUME;
    // Only letters A to Z set a bit: 'C' gives bit 2, a mask of 0x4; any other letter leaves the
    // mask 0.
    if (event.letter >= u'A' && event.letter <= u'Z') volume.dbcv_unitmask = 1u << (event.letter - u'A');
    volume.dbcv_flags = event.flags;
    const WPARAM type =
        event.kind == platform::VolumeEvent::Kind::Arrival ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE;
    broadcastToTopLevel(WM_DEVICECHANGE, type, reinterpret_cast<LPARAM>(&volume));
}

}  // namespace

DeviceArrivalBroadcast::DeviceArrivalBroadcast(platform::DeviceArrivalSource& source)
    : source_(source), subscription_(source.subscribeVolumes([](const platform::VolumeEvent& event) {
          // The lambda holds its own copy of the event, so a queued call still has it after the
          // source's callback has returned.
          const auto tell = [event] { guardedCall([&event] { broadcastVolumeEvent(event); }); };
          if (onUiThread()) {
              tell();
          } else if (QCoreApplication* application = QCoreApplication::instance()) {
              // With no application object the event is dropped.
              QMetaObject::invokeMethod(application, tell, Qt::QueuedConnection);
          }
      })) {}

DeviceArrivalBroadcast::~DeviceArrivalBroadcast() {
    source_.unsubscribe(subscription_);
}

}  // namespace platform::gui

using namespace platform::gui;

void SendMessageToDescendants(HWND window, UINT message, WPARAM wParam, LPARAM lParam, BOOL deep) {
    const auto object = windowObject(window);
    if (!object) return;
    // The loop runs over a copy of the child list, because a handler may create or destroy
    // children while it runs.
    for (const HWND child : std::vector<HWND>(object->children)) {
        SendMessageW(child, message, wParam, lParam);
        if (deep) SendMessageToDescendants(child, message, wParam, lParam, TRUE);
    }
}
