/*
 * Watches udev for block-device events and tells whether an optical drive holds a medium. The
 * monitor listens only to the "block" subsystem and exposes its descriptor for polling. drain
 * discards the queued events once the descriptor becomes readable.
 */
#include "platform/devices/UdevBlockMonitor.h"

#include <libudev.h>

namespace platform {

UdevBlockMonitor::UdevBlockMonitor() : udev_(udev_new()) {
    if (!udev_) return;
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    // When the filter or the receiving setup fails, the monitor is dropped. descriptor then
    // answers -1 and drain does nothing.
    if (monitor_ && (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "block", nullptr) < 0 ||
                     udev_monitor_enable_receiving(monitor_) < 0)) {
        udev_monitor_unref(monitor_);
        monitor_ = nullptr;
    }
}

UdevBlockMonitor::~UdevBlockMonitor() {
    if (monitor_) udev_monitor_unref(monitor_);
    if (udev_) udev_unref(udev_);
}

int UdevBlockMonitor::descriptor() const {
    return monitor_ ? udev_monitor_get_fd(monitor_) : -1;
}

// The socket does not block: receiving answers null once nothing waits.
void UdevBlockMonitor::drain() {
    if (!monitor_) return;
    while (udev_device* device = udev_monitor_receive_device(monitor_)) udev_device_unref(device);
}

// Takes only "/dev/sr" followed by a name with no slash: "/dev/sr0" is looked up as "sr0", while
// "/dev/sr" and "/dev/sr0/x" are refused. It uses a udev context of its own, so it works without
// the monitor. The medium counts as loaded only when ID_CDROM_MEDIA is "1".
bool UdevBlockMonitor::opticalMediumLoaded(const std::string& address) {
    const std::string prefix = "/dev/sr";
    if (address.rfind(prefix, 0) != 0 || address.size() == prefix.size()) return false;
    const std::string name = address.substr(5);
    if (name.find('/') != std::string::npos) return false;
    struct udev* context = udev_new();
    if (!context) return false;
    bool loaded = false;
    if (udev_device* device = udev_device_new_from_subsystem_sysname(context, "block", name.c_str())) {
        const char* medium = udev_device_get_property_value(device, "ID_CDROM_MEDIA");
        loaded = medium && std::string(medium) == "1";
        udev_device_unref(device);
    }
    udev_unref(context);
    return loaded;
}

}  // namespace platform
