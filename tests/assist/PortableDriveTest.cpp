/*
 * Checks which drive letter portable() picks from a drive list. Each case writes a tab-separated
 * fixture file, named by BRIMVEL_DRIVES, that lists drives in order with a mount folder, a kind
 * and a bus. The test expects the first drive that is either removable or a fixed disk on a "usb"
 * or "1394" bus, and 0 when none qualifies; order alone decides between a removable drive and an
 * external disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AssistModule.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using assisttest::AssistModule;

struct FixtureDrive {
    char letter;
    const char* kind;
    const char* bus;  // the fixture's bus field; empty: none
};

struct PortableCase {
    const char* name;
    std::vector<FixtureDrive> drives;
    // The letter portable() should return, or 0 when no drive qualifies.
    char expected;
};

// Cases print as their names in test output.
void PrintTo(const PortableCase& c, std::ostream* os) {
    *os << c.name;
}

class Portable : public ::testing::TestWithParam<PortableCase> {
protected:
    testsupport::TempTree dir_;
    // Declared after dir_ and before assist_, so the variable names the fixture path before the
    // module loads. The file itself is written only by the test body, so the expectation relies on
    // portable() reading it when called.
    testsupport::ScopedEnv drives_{"BRIMVEL_DRIVES", (dir_ / "drives").c_str()};
    AssistModule assist_ = AssistModule::load();

    void writeDrives(const std::vector<FixtureDrive>& drives) {
        std::ofstream out(dir_ / "drives");
        for (const FixtureDrive& d : drives) {
            // Each drive gets its own existing mount folder, e.g. 'D' gives <tree>/volD.
            const fs::path mount = dir_ / ("vol" + std::string(1, d.letter));
            fs::create_directories(mount);
            // For a removable D with no bus, the line reads D, <tree>/volD, removable, LABEL,
            // uuid-D, 1000000, 500000 and an empty last field, tab-separated.
            out << d.letter << '\t' << mount.string() << '\t' << d.kind << "\tLABEL\tuuid-" << d.letter
                << "\t1000000\t500000\t" << d.bus << '\n';
        }
    }
};

TEST_P(Portable, FindsTheFirstRemovableDriveOrExternalDisk) {
    writeDrives(GetParam().drives);
    EXPECT_EQ(assist_.portable(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Portable,
    ::testing::Values(PortableCase{"RemovableBeatsLaterUsbDisk", {{'D', "removable", ""}, {'E', "fixed", "usb"}}, 'D'},
                      PortableCase{"UsbDiskBeatsLaterRemovable", {{'D', "fixed", "usb"}, {'E', "removable", ""}}, 'D'},
                      PortableCase{"AtaDiskIsSkipped", {{'D', "fixed", "ata"}, {'E', "fixed", "usb"}}, 'E'},
                      PortableCase{"FireWireDiskAlone", {{'G', "fixed", "1394"}}, 'G'},
                      PortableCase{
                          "OtherDrivesGiveNone",
                          {{'D', "fixed", "ata"}, {'E', "fixed", "nvme"}, {'F', "cdrom", ""}, {'H', "network", ""}},
                          0},
                      PortableCase{"NothingGivesNone", {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
