/*
 * Keeps one DiscUnit per burner address in a process-wide table of weak pointers, so every holder
 * of an address shares one grab and the entry lapses with its last owner. drive() brings the grab
 * in line with the tray before each use, asking the kernel's CD-ROM driver about real devices and
 * the EmulatedTray about emulated ones. Each release bumps a generation counter that readers
 * compare to notice a changed disc.
 */
#include "DiscUnit.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <map>

namespace {

std::mutex unitsLock;
std::map<std::string, std::weak_ptr<DiscUnit>>& units() {
    static std::map<std::string, std::weak_ptr<DiscUnit>> all;
    return all;
}

constexpr std::string_view kEmulated = "emu:";

dk_drive* grab(const std::string& address, bool load, std::string& error) {
    char reason[4096] = "";
    dk_drive* drive = dk_drive_grab(address.c_str(), load ? 1 : 0, reason, sizeof reason);
    error = drive ? std::string() : std::string(reason);
    return drive;
}

// Asked of the kernel's CD-ROM driver, which neither grabs the drive nor
// (opened without blocking) closes its tray.
bool trayOut(const std::string& device) {
    const int fd = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool out = ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT) == CDS_TRAY_OPEN;
    ::close(fd);
    return out;
}

}  // namespace

std::string takeKitMessage(dk_drive* drive, const std::string& fallback) {
    int code = 0;
    char text[4096] = "";
    return drive && dk_drive_take_message(drive, &code, text, sizeof text) ? std::string(text) : fallback;
}

std::shared_ptr<DiscUnit> DiscUnit::forAddress(const std::string& address) {
    std::lock_guard guard(unitsLock);
    // operator[] adds an empty weak pointer for a new address; an expired one locks to null and is
    // replaced.
    auto& known = units()[address];
    auto unit = known.lock();
    if (!unit) {
        unit.reset(new DiscUnit(address));
        known = unit;
    }
    return unit;
}

DiscUnit::DiscUnit(std::string address) : address_(std::move(address)) {
    if (address_.rfind(kEmulated, 0) == 0) tray_.emplace(address_.substr(kEmulated.size()));
}

DiscUnit::~DiscUnit() {
    release(false);
    std::lock_guard guard(unitsLock);
    auto found = units().find(address_);
    // Only an expired entry is erased: forAddress may already have put a newer unit here after
    // this one's last owner let go.
    if (found != units().end() && found->second.expired()) units().erase(found);
}

void DiscUnit::release(bool eject) {
    if (!drive_) return;
    dk_drive_release(drive_, eject ? 1 : 0);
    if (tray_) tray_->hold(false);
    drive_ = nullptr;
    grabbedImage_.clear();
    ++generation_;
}

dk_drive* DiscUnit::drive(bool load) {
    // A running recording or erase keeps whatever grab it has, even null.
    if (busy) return drive_;
    if (!tray_) {
        // A query never grabs a drive whose tray is out; a device that cannot be opened counts as
        // not out.
        if (!drive_ && !load && trayOut(address_)) {
            grabError_ = "The tray is open";
            return nullptr;
        }
        if (!drive_) drive_ = grab(address_, load, grabError_);
        return drive_;
    }
    if (load) tray_->close();
    if (tray_->isOpen()) {
        release(false);
        grabError_ = "The tray is open";
        return nullptr;
    }
    auto medium = tray_->medium();
    std::string image = medium && std::filesystem::is_regular_file(medium->image) ? medium->image.string() : "";
    // A changed or vanished image lets go of the old grab, which also bumps the generation.
    if (image != grabbedImage_) release(false);
    if (image.empty()) {
        grabError_ = "No disc is in the drive";
        return nullptr;
    }
    if (!drive_) {
        if (tray_->knobs().failGrab) {
            grabError_ = "The drive is held by another program";
            return nullptr;
        }
        drive_ = grab("stdio:" + image, false, grabError_);
        if (!drive_) return nullptr;
        tray_->hold(true);
        grabbedImage_ = image;
    }
    return drive_;
}

void DiscUnit::eject() {
    // libburn opens the tray of a drive it releases, so one that is not held
    // is grabbed for that, without loading.
    if (!tray_) drive();
    release(true);
    if (tray_) tray_->open();
}
