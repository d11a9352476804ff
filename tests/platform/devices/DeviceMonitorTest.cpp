// Volume events from drive-table scans: the monitor's thread rescans on each
// wake and reports what changed. Scans come from fixture mount tables, sysfs
// trees and drive tables; no test looks at the machine's devices.
#include "platform/devices/DeviceMonitor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

#include "support/TestEnvironment.h"

namespace platform {
void PrintTo(const VolumeEvent& event, std::ostream* out) {
    *out << (event.kind == VolumeEvent::Kind::Arrival ? "arrival " : "removal ") << char(event.letter) << " flags "
         << event.flags;
}
}  // namespace platform

namespace {

namespace fs = std::filesystem;
using platform::VolumeEvent;
using platform::drives::Drive;
using Table = std::vector<Drive>;

VolumeEvent arrival(char16_t letter, WORD flags) {
    return {VolumeEvent::Kind::Arrival, letter, flags};
}
VolumeEvent removal(char16_t letter) {
    return {VolumeEvent::Kind::RemoveComplete, letter, 0};
}

// Wakes the monitor once per call to `wake`, one byte in a pipe each.
class ScriptedDeviceWakes : public platform::DeviceWakes {
public:
    ScriptedDeviceWakes() { EXPECT_EQ(pipe(fds_), 0); }
    ~ScriptedDeviceWakes() override {
        close(fds_[0]);
        close(fds_[1]);
    }
    void wake() { EXPECT_EQ(write(fds_[1], "w", 1), 1); }
    std::vector<pollfd> descriptors() override { return {{fds_[0], POLLIN, 0}}; }
    bool consume(int fd, short) override {
        char byte;
        return read(fd, &byte, 1) == 1;
    }

private:
    int fds_[2] = {-1, -1};
};

// The drive tables the monitor scans, one per scan in order (the last one
// stays), and the events it reports with the number of the scan that found
// them (0 is the scan at the start).
class ScriptedScans {
public:
    explicit ScriptedScans(std::vector<Table> tables) : tables_(std::move(tables)) {}

    Table next() {
        std::lock_guard lock(mutex_);
        current_ = scans_++;
        return tables_[std::min(current_, tables_.size() - 1)];
    }
    void record(const VolumeEvent& event) {
        std::lock_guard lock(mutex_);
        events_.emplace_back(current_, event);
        changed_.notify_all();
    }
    // Waits (bounded) for `count` events.
    std::vector<std::pair<size_t, VolumeEvent>> waitFor(size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(30), [&] { return events_.size() >= count; });
        return events_;
    }
    size_t scans() {
        std::lock_guard lock(mutex_);
        return scans_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Table> tables_;
    size_t scans_ = 0;
    size_t current_ = 0;
    std::vector<std::pair<size_t, VolumeEvent>> events_;
};

// A machine with a system disk, an optical drive sr0 and a USB stick's
// sysfs entry; each snapshot is the mount table at one moment.
class MountSnapshots {
public:
    MountSnapshots() {
        const std::string usb = "sys/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/host6/target6:0:0/6:0:0:0/block";
        tree_.write(usb + "/sdb/removable", "0\n");
        tree_.write(usb + "/sdb/sdb1/partition", "1\n");
        tree_.write("sys/class/block/sr0/removable", "1\n");
        fs::create_symlink(tree_ / usb / "sdb/sdb1", tree_ / "sys/class/block/sdb1");
        fs::create_directories(tree_ / "by-uuid");
        fs::create_directories(tree_ / "by-label");
        fs::create_symlink("../../sdb1", tree_ / "by-uuid/1234-ABCD");
        sources_.mountInfo = (tree_ / "mountinfo").string();
        sources_.sysfs = (tree_ / "sys").string();
        sources_.diskByUuid = (tree_ / "by-uuid").string();
        sources_.diskByLabel = (tree_ / "by-label").string();
        sources_.measureSpace = false;
    }

    // The drive table of a mount table: the lines after the system disk's.
    Table table(const std::string& mounts) {
        std::ofstream(sources_.mountInfo, std::ios::trunc) << "20 1 8:1 / / rw - ext4 /dev/sda1 rw\n" << mounts;
        return platform::drives::assignLetters(platform::drives::scanVolumes(sources_), tree_.at("drives"));
    }

private:
    testsupport::TempTree tree_;
    platform::drives::ScanSources sources_;
};

const std::string kStick = "21 20 8:17 / /media/u/STICK rw - vfat /dev/sdb1 rw\n";
const std::string kDisc = "22 20 11:0 / /media/u/DISC ro - iso9660 /dev/sr0 ro\n";
const std::string kShare = "23 20 0:40 / /mnt/nas rw - cifs //nas/share rw\n";

// A monitor over scripted scans and wakes, started at once.
class MonitorRun {
public:
    MonitorRun(std::vector<Table> tables, platform::DriveSnapshot::MediumProbe probe) : scans_(std::move(tables)) {
        auto wakes = std::make_unique<ScriptedDeviceWakes>();
        wakes_ = wakes.get();
        monitor_.emplace([this] { return scans_.next(); }, std::move(probe), std::move(wakes));
        monitor_->subscribeVolumes([this](const VolumeEvent& event) { scans_.record(event); });
        monitor_->start();
    }
    void wake() { wakes_->wake(); }
    ScriptedScans& scans() { return scans_; }
    platform::DeviceMonitor& monitor() { return *monitor_; }

private:
    ScriptedScans scans_;
    ScriptedDeviceWakes* wakes_ = nullptr;
    std::optional<platform::DeviceMonitor> monitor_;
};

struct Step {
    const char* what;
    Table table;
    std::vector<VolumeEvent> events;
};

// Runs the steps through a monitor, one wake each, and checks that each scan
// reported exactly its step's events. The last step must report one at
// least, so that the end can be waited for.
void runSteps(const Table& start, const std::vector<Step>& steps, platform::DriveSnapshot::MediumProbe probe) {
    std::vector<Table> tables{start};
    std::vector<std::pair<size_t, VolumeEvent>> expected;
    for (const Step& step : steps) {
        for (const VolumeEvent& event : step.events) expected.emplace_back(tables.size(), event);
        tables.push_back(step.table);
    }
    MonitorRun run(tables, std::move(probe));
    for (size_t i = 0; i < steps.size(); ++i) run.wake();
    const auto events = run.scans().waitFor(expected.size());
    run.monitor().stop();
    ASSERT_EQ(events.size(), expected.size());
    for (size_t i = 0; i < events.size(); ++i) {
        const Step& step = steps[expected[i].first - 1];
        EXPECT_EQ(events[i].first, expected[i].first) << step.what;
        EXPECT_EQ(events[i].second, expected[i].second) << step.what;
    }
    EXPECT_EQ(run.scans().scans(), tables.size());
}

bool noMedium(const platform::drives::Volume&) {
    return false;
}

TEST(DeviceMonitorConcurrency, MountTableSnapshotsGiveTheirEvents) {
    MountSnapshots machine;
    // The empty optical drive gets D at the start; the stick, first seen
    // next, E; the share F.
    const Table start = machine.table("");
    ASSERT_EQ(start.size(), 1u);
    ASSERT_EQ(start[0].letter, u'D');
    runSteps(start,
             {
                 {"a stick mounted", machine.table(kStick), {arrival(u'E', 0)}},
                 {"a rescan with no change", machine.table(kStick), {}},
                 {"a disc mounted in the listed drive", machine.table(kStick + kDisc), {arrival(u'D', DBTF_MEDIA)}},
                 {"a share mounted", machine.table(kStick + kDisc + kShare), {arrival(u'F', DBTF_NET)}},
                 {"the stick unmounted", machine.table(kDisc + kShare), {removal(u'E')}},
                 {"the disc and the share unmounted", machine.table(""), {removal(u'D'), removal(u'F')}},
             },
             noMedium);
}

TEST(DeviceMonitorConcurrency, AnOpticalDriveWithoutAListedDriveAndOtherVolumesOfAFixtureTable) {
    testsupport::TempTree tree;
    const auto table = [&tree](const std::string& lines) {
        tree.write("drives", lines);
        return platform::drives::fixtureDrives((tree / "drives").string());
    };
    const std::string disc = "E\t/media/u/DVD\tcdrom\tDVD\t\t0\t0\n";
    const std::string stick = "F\t/media/u/F\tremovable\tSTICK\t1111\t0\t0\n";
    const std::string other = "F\t/media/u/G\tremovable\tOTHER\t2222\t0\t0\n";
    const std::string ram = "G\t/mnt/ram\tramdisk\t\t\t0\t0\n";
    runSteps(table(""),
             {
                 {"a disc in a drive the table did not list", table(disc), {arrival(u'E', DBTF_MEDIA)}},
                 {"a stick and a RAM disk", table(disc + stick + ram), {arrival(u'F', 0), arrival(u'G', 0)}},
                 {"another volume took the letter", table(disc + other + ram), {removal(u'F'), arrival(u'F', 0)}},
             },
             noMedium);
}

TEST(DeviceMonitorConcurrency, AMediumTheDriveHoldsCountsWithoutAMount) {
    MountSnapshots machine;
    const Table empty = machine.table("");
    const Table mounted = machine.table(kDisc);
    // The probe is asked only while nothing is mounted: at the start, then
    // for the blank disc, the disc unmounted but still there, the drive
    // emptied.
    const std::vector<bool> answers = {false, true, true, false};
    size_t asked = 0;
    runSteps(empty,
             {
                 {"a blank disc inserted", empty, {arrival(u'D', DBTF_MEDIA)}},
                 {"the disc mounted", mounted, {}},
                 {"the disc unmounted, still in the drive", empty, {}},
                 {"the disc ejected", empty, {removal(u'D')}},
             },
             [&](const platform::drives::Volume& drive) {
                 EXPECT_EQ(drive.burner, u"/dev/sr0");
                 return answers[std::min(asked++, answers.size() - 1)];
             });
}

TEST(DeviceMonitorConcurrency, ADiscLoadedIntoAListedEmptyEmulatedDrive) {
    testsupport::TempTree tree;
    tree.write("burner/disc.iso");
    tree.write("burner/tray", "");
    tree.write("drives", "E\t\tcdrom\t\t\t0\t0\t\temu:" + (tree / "burner").string() + "\n");
    MonitorRun run({platform::drives::fixtureDrives((tree / "drives").string())}, platform::opticalMediumLoaded);

    tree.write("burner/tray", "disc.iso\n");
    run.wake();
    EXPECT_EQ(run.scans().waitFor(1).back().second, arrival(u'E', DBTF_MEDIA));
    tree.write("burner/tray", "");
    run.wake();
    const auto events = run.scans().waitFor(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].second, removal(u'E'));
}

TEST(DeviceMonitor, ADiscLyingInAnOpenEmulatedTrayIsNoMedium) {
    testsupport::TempTree tree;
    tree.write("burner/disc.iso");
    tree.write("burner/tray", "disc.iso\n");
    tree.write("burner/open");
    platform::drives::Volume drive;
    drive.burner = CString::fromUtf8("emu:" + (tree / "burner").string());
    EXPECT_FALSE(platform::opticalMediumLoaded(drive));
    std::filesystem::remove(tree / "burner/open");
    EXPECT_TRUE(platform::opticalMediumLoaded(drive));
}

TEST(DeviceMonitorConcurrency, ArrivalListenersHearOnlyArrivalsAndStopJoinsAtOnce) {
    MountSnapshots machine;
    const Table empty = machine.table("");
    const Table stick = machine.table(kStick);
    MonitorRun run({empty, stick, empty}, noMedium);
    std::atomic<int> arrivals{0};
    const int id = run.monitor().subscribe([&arrivals] { ++arrivals; });
    run.wake();
    run.wake();
    ASSERT_EQ(run.scans().waitFor(2).size(), 2u);
    EXPECT_EQ(arrivals.load(), 1);
    run.monitor().unsubscribe(id);

    ASSERT_TRUE(run.monitor().running());
    run.monitor().stop();
    EXPECT_FALSE(run.monitor().running());
    // Nothing is scanned once stopped.
    const size_t scans = run.scans().scans();
    run.wake();
    run.monitor().stop();
    EXPECT_EQ(run.scans().scans(), scans);
}

}  // namespace
