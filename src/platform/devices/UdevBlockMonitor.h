#pragma once
// udev's events of block devices (a disk or partition added or removed, a
// disc inserted into or taken from an optical drive) and what udev's
// database knows of an optical drive's medium. It reads udev's netlink
// socket and database only: it never opens a device, so it never waits for
// one.
#include <string>

struct udev;
struct udev_monitor;

namespace platform {

class UdevBlockMonitor {
public:
    // Without udev (a container, a system without udevd) there is no
    // descriptor and no event ever comes.
    UdevBlockMonitor();
    ~UdevBlockMonitor();
    UdevBlockMonitor(const UdevBlockMonitor&) = delete;
    UdevBlockMonitor& operator=(const UdevBlockMonitor&) = delete;

    // Readable when events wait; -1 when there is no monitor.
    int descriptor() const;
    // Takes the waiting events; what they say is read from the drive table.
    void drain();

    // Whether udev saw a medium in the optical drive "/dev/srN" (a blank
    // disc too); false for any other address or when udev does not know.
    static bool opticalMediumLoaded(const std::string& address);

private:
    struct udev* udev_ = nullptr;
    struct udev_monitor* monitor_ = nullptr;
};

}  // namespace platform
