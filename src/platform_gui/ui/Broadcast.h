#pragma once
// Messages to many windows: to every top-level window, to a window's
// descendants, and device arrivals told to every top-level window.
#include "Window.h"
#include "platform/devices/DeviceArrivalSource.h"

// SendMessage to this sends to every top-level window, in no set order.
inline const HWND HWND_BROADCAST = reinterpret_cast<HWND>(uintptr_t{0xFFFF});
inline constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
inline constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;

// What a device message's lParam points at: a header, which for a volume
// is the start of DEV_BROADCAST_VOLUME.
inline constexpr DWORD DBT_DEVTYP_VOLUME = 2;
struct DEV_BROADCAST_HDR {
    DWORD dbch_size;
    DWORD dbch_devicetype;
    DWORD dbch_reserved;
};
// The unit mask has bit N set for drive letter 'A' + N; the flags are
// DBTF_MEDIA and DBTF_NET (platform/devices/DeviceArrivalSource.h).
struct DEV_BROADCAST_VOLUME {
    DWORD dbcv_size;
    DWORD dbcv_devicetype;
    DWORD dbcv_reserved;
    DWORD dbcv_unitmask;
    WORD dbcv_flags;
};

// Sends to the window's children, and with `deep` to all their descendants
// (parents before their children).
void SendMessageToDescendants(HWND window, UINT message, WPARAM wParam, LPARAM lParam, BOOL deep = TRUE);

namespace platform::gui {

// Sends the message to every top-level window; answers how many got it.
int broadcastToTopLevel(UINT message, WPARAM wParam, LPARAM lParam);

// While it lives, each volume event the source reports becomes
// WM_DEVICECHANGE with DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE and a
// DEV_BROADCAST_VOLUME (the letter's unit-mask bit, none for an arrival
// without a letter, and the flags) to every top-level window, sent on the UI
// thread (queued there when the source reports on another thread).
class DeviceArrivalBroadcast {
public:
    explicit DeviceArrivalBroadcast(platform::DeviceArrivalSource& source);
    ~DeviceArrivalBroadcast();
    DeviceArrivalBroadcast(const DeviceArrivalBroadcast&) = delete;
    DeviceArrivalBroadcast& operator=(const DeviceArrivalBroadcast&) = delete;

private:
    platform::DeviceArrivalSource& source_;
    int subscription_;
};

}  // namespace platform::gui
