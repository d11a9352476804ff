#pragma once
// The machine's volume events: a thread that waits for udev's block-device
// events and for changes of the mount table (POLLPRI on
// /proc/self/mountinfo), rescans the drive table on each wake and reports
// the difference to the previous scan (see DriveSnapshot). It never mounts
// anything and never opens a device.
#include <poll.h>

#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/devices/DeviceArrivalSource.h"
#include "platform/devices/DriveSnapshot.h"
#include "platform/devices/Drives.h"

namespace platform {

// What wakes the monitor: descriptors that become ready when something may
// have changed.
class DeviceWakes {
public:
    virtual ~DeviceWakes() = default;
    // Asked once, when the monitor starts.
    virtual std::vector<pollfd> descriptors() = 0;
    // Takes what made `fd` ready (`revents`); false: the descriptor is
    // broken and is not waited on again.
    virtual bool consume(int fd, short revents) = 0;
};

// Whether an optical drive holds a medium: udev's word for "/dev/srN", and
// for an emulated burner ("emu:<folder>") whether its "tray" names an image
// that is there.
bool opticalMediumLoaded(const drives::Volume& drive);

class DeviceMonitor : public DeviceArrivalSource {
public:
    using Scan = std::function<std::vector<drives::Drive>()>;

    // The machine's: the drive table (without asking volumes for their
    // space), udev's optical-medium knowledge, udev and the mount table as
    // wakes.
    DeviceMonitor();
    DeviceMonitor(Scan scan, DriveSnapshot::MediumProbe mediumLoaded, std::unique_ptr<DeviceWakes> wakes);
    // Stops.
    ~DeviceMonitor() override;
    DeviceMonitor(const DeviceMonitor&) = delete;
    DeviceMonitor& operator=(const DeviceMonitor&) = delete;

    // Takes the first scan on the calling thread (what is there at the start
    // is no event), then starts the thread. Does nothing while it runs.
    void start();
    // Wakes the thread and joins it; events of a scan under way are still
    // reported before this returns.
    void stop();
    bool running() const { return thread_.joinable(); }

    int subscribeVolumes(VolumeListener listener) override;
    void unsubscribe(int id) override;

private:
    void run(std::vector<pollfd> watched);
    void rescan();
    void report(const std::vector<VolumeEvent>& events);

    Scan scan_;
    DriveSnapshot::MediumProbe mediumLoaded_;
    std::unique_ptr<DeviceWakes> wakes_;
    DriveSnapshot last_;
    int stopFd_ = -1;
    std::thread thread_;
    std::mutex listenersMutex_;
    std::map<int, VolumeListener> listeners_;
    int nextId_ = 1;
};

}  // namespace platform
