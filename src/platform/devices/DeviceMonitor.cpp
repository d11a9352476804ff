/*
 * Watches the machine for volumes that come and go and reports them to subscribers. start takes a
 * baseline DriveSnapshot on the calling thread, creates an eventfd used only to stop, and launches
 * run with the wake descriptors. run polls them together with that eventfd, lets the DeviceWakes
 * consume each ready one, drops those it calls broken, and rescans once after any wake. rescan
 * diffs the new snapshot against last_, and report calls the listeners under listenersMutex_,
 * which subscribeVolumes and unsubscribe also take; last_ is written by start before the thread
 * exists and afterwards only by the thread.
 */
#include "platform/devices/DeviceMonitor.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/devices/UdevBlockMonitor.h"

namespace platform {
namespace {

// udev's block devices, and the mount table, which reports a change as
// POLLPRI (with POLLERR) and rearms itself on the next wait.
class SystemDeviceWakes : public DeviceWakes {
public:
    // The mount table is opened once; if the open fails, mountInfo_ stays negative and only udev
    // can wake the monitor.
    SystemDeviceWakes() : mountInfo_(open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC)) {}
    ~SystemDeviceWakes() override {
        if (mountInfo_ >= 0) close(mountInfo_);
    }

    // A descriptor that failed to open is left out, so with neither open the thread waits only for
    // stop.
    std::vector<pollfd> descriptors() override {
        std::vector<pollfd> fds;
        if (udev_.descriptor() >= 0) fds.push_back({udev_.descriptor(), POLLIN, 0});
        if (mountInfo_ >= 0) fds.push_back({mountInfo_, POLLPRI, 0});
        return fds;
    }

    // POLLNVAL drops any descriptor. The mount table is kept whatever else it reports, because
    // POLLERR with POLLPRI is how it signals a change and there is nothing to read. udev is
    // dropped on error or hangup; otherwise its queued events are drained so the next poll does
    // not return at once for the same events.
    bool consume(int fd, short revents) override {
        if (revents & POLLNVAL) return false;
        if (fd == mountInfo_) return true;
        if (revents & (POLLERR | POLLHUP)) return false;
        udev_.drain();
        return true;
    }

private:
    UdevBlockMonitor udev_;
    int mountInfo_;
};

// measureSpace is off, so a rescan does not statvfs every mounted volume.
std::vector<drives::Drive> scanMachine() {
    drives::ScanSources sources;
    sources.measureSpace = false;
    return drives::letteredVolumes(sources);
}

// The tray's first line names the image; a missing or blank tray file means no medium, and a
// relative name is taken from `folder`.
bool emulatedTrayLoaded(const std::filesystem::path& folder) {
    std::error_code error;
    // A disc lying in the tray while it is out is no medium yet.
    if (std::filesystem::exists(folder / "open", error)) return false;
    std::ifstream tray(folder / "tray");
    std::string name;
    std::getline(tray, name);
    const size_t first = name.find_first_not_of(" \t\r");
    if (first == std::string::npos) return false;
    // Trims the ends: for " disc.iso\r", first is 1 and the last kept index is 8, so the length is
    // 8 - 1 + 1 = 8, giving "disc.iso".
    name = name.substr(first, name.find_last_not_of(" \t\r") - first + 1);
    const std::filesystem::path image =
        std::filesystem::path(name).is_absolute() ? std::filesystem::path(name) : folder / name;
    return std::filesystem::is_regular_file(image, error);
}

}  // namespace

bool opticalMediumLoaded(const drives::Volume& drive) {
    const std::string burner = drive.burner.toUtf8();
    // The text after "emu:" is the burner's folder; any other burner is asked of udev.
    if (burner.rfind("emu:", 0) == 0) return emulatedTrayLoaded(burner.substr(4));
    return UdevBlockMonitor::opticalMediumLoaded(burner);
}

DeviceMonitor::DeviceMonitor()
    : DeviceMonitor(scanMachine, opticalMediumLoaded, std::make_unique<SystemDeviceWakes>()) {}

DeviceMonitor::DeviceMonitor(Scan scan, DriveSnapshot::MediumProbe mediumLoaded, std::unique_ptr<DeviceWakes> wakes)
    : scan_(std::move(scan)), mediumLoaded_(std::move(mediumLoaded)), wakes_(std::move(wakes)) {}

DeviceMonitor::~DeviceMonitor() {
    stop();
}

// The joinable check makes a second start a no-op while the thread runs. A scan that throws leaves
// an empty baseline, so every volume present at the first wake is reported as an arrival. If
// eventfd fails, no thread starts and running() stays false.
void DeviceMonitor::start() {
    if (thread_.joinable()) return;
    try {
        last_ = DriveSnapshot::take(scan_(), mediumLoaded_);
    } catch (...) {
        last_ = DriveSnapshot();
    }
    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0) return;
    // The descriptors are taken here, once, and handed to the thread by value.
    thread_ = std::thread(&DeviceMonitor::run, this, wakes_->descriptors());
}

// Writing 1 to the eventfd makes it readable, which ends run; the eventfd is closed only after
// join, so the thread never polls a closed descriptor.
void DeviceMonitor::stop() {
    if (!thread_.joinable()) return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(stopFd_, &one, sizeof one);
    thread_.join();
    close(stopFd_);
    stopFd_ = -1;
}

// Ids start at 1 and only grow, so an id is never handed out twice.
int DeviceMonitor::subscribeVolumes(VolumeListener listener) {
    std::lock_guard lock(listenersMutex_);
    listeners_.emplace(nextId_, std::move(listener));
    return nextId_++;
}

void DeviceMonitor::unsubscribe(int id) {
    std::lock_guard lock(listenersMutex_);
    listeners_.erase(id);
}

// fds is rebuilt on each pass because poll writes revents into it; the stop eventfd goes last, so
// fds[i] matches watched[i] for every i below watched.size().
void DeviceMonitor::run(std::vector<pollfd> watched) {
    for (;;) {
        std::vector<pollfd> fds = watched;
        fds.push_back({stopFd_, POLLIN, 0});
        // A timeout of -1 waits without limit; EINTR retries, and any other error ends the thread,
        // which stop still joins.
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Stop wins even when other descriptors are ready at the same time; their wakes are not
        // rescanned.
        if (fds.back().revents) return;
        bool woken = false;
        std::vector<pollfd> kept;
        for (size_t i = 0; i < watched.size(); ++i) {
            const bool ready = fds[i].revents != 0;
            woken = woken || ready;
            // A descriptor that was not ready is kept as it is; a ready one is kept only if
            // consume returns true.
            if (!ready || wakes_->consume(fds[i].fd, fds[i].revents)) kept.push_back(watched[i]);
        }
        watched = std::move(kept);
        // However many descriptors woke, a single rescan follows.
        if (woken) rescan();
    }
}

// A scan that fails leaves the previous one standing: its changes come with
// the next wake.
void DeviceMonitor::rescan() {
    try {
        DriveSnapshot now = DriveSnapshot::take(scan_(), mediumLoaded_);
        const std::vector<VolumeEvent> events = last_.changesTo(now);
        last_ = std::move(now);
        report(events);
    } catch (...) {
    }
}

// The lock is held while the listeners run, so that one being unsubscribed
// is not running any more when unsubscribe returns.
void DeviceMonitor::report(const std::vector<VolumeEvent>& events) {
    // A listener that throws is skipped so that the others still hear the event and the thread
    // keeps running; a listener must not call subscribeVolumes or unsubscribe on this monitor, as
    // the mutex is not recursive.
    std::lock_guard lock(listenersMutex_);
    for (const VolumeEvent& event : events)
        for (auto& [id, listener] : listeners_) {
            try {
                listener(event);
            } catch (...) {
            }
        }
}

}  // namespace platform
