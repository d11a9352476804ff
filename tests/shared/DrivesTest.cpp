/*
 * Tests the drive scanner against a fake mountinfo file, a fake sysfs tree and udev by-uuid and
 * by-label link folders, all built in a temporary tree so no machine state is read. scanVolumes
 * turns the mount table and sysfs into volumes with kind, bus, label and uuid. assignLetters maps
 * those volumes to drive letters and keeps them in a file across calls. sharesFrom lists network
 * shares from mounts and gvfs folders. The ScanSources paths set in SetUp point every scan at the
 * fake files.
 */
#include "platform/devices/Drives.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/devices/Shares.h"
#include "support/StringCopyAlarms.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using platform::drives::Volume;

// A machine with a system disk, a USB stick (also bind-mounted deeper), a
// second fixed disk, a DVD, a network share and the usual pseudo and image
// mounts, described the way mountinfo, sysfs and udev show it.
class DriveScan : public ::testing::Test {
protected:
    void SetUp() override {
        // \040 is the octal escape mountinfo uses for a space. The last line is malformed, and the
        // scan is expected to skip it.
        const std::string mi =
            "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
            "23 22 0:5 / /proc rw - proc proc rw\n"
            "24 22 8:2 / /boot/efi rw - vfat /dev/sda2 rw\n"
            "25 22 0:30 / /run rw - tmpfs tmpfs rw\n"
            "26 22 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
            "27 22 8:17 / /media/u/MY\\040STICK rw - vfat /dev/sdb1 rw\n"
            "28 22 8:33 / /data rw - ext4 /dev/sdc1 rw\n"
            "29 22 11:0 / /media/u/DVD ro - iso9660 /dev/sr0 ro\n"
            "30 22 0:40 / /mnt/nas rw - cifs //nas/share rw\n"
            "31 22 8:17 /sub /srv/stick-bind rw - vfat /dev/sdb1 rw\n"
            "32 22 8:1 /home /home rw - ext4 /dev/sda1 rw\n"
            "garbage line\n";
        tree.write("mountinfo", mi);
        // Only sdb, sdc and sda get sysfs entries: the stick sits below a usb1 node, and sdc and
        // sda below ata nodes.
        addBlock("sdb", "sdb1", "devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/host6/target6:0:0/6:0:0:0/block", "0");
        addBlock("sdc", "sdc1", "devices/pci0000:00/0000:00:17.0/ata2/host1/target1:0:0/1:0:0:0/block", "0");
        addBlock("sda", "sda1", "devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block", "0");
        fs::create_directories(tree / "dev/by-uuid");
        fs::create_directories(tree / "dev/by-label");
        // The by-uuid link names are the uuids. \x20 in the label link is udev's escape for a
        // space, read back as "MY STICK".
        fs::create_symlink("../../sdb1", tree / "dev/by-uuid/1234-ABCD");
        fs::create_symlink("../../sdc1", tree / "dev/by-uuid/0a1b-data");
        fs::create_symlink("../../sdb1", tree / "dev/by-label/MY\\x20STICK");
        fs::create_symlink("../../sda1", tree / "dev/by-label/system");
        sources.mountInfo = (tree / "mountinfo").string();
        sources.sysfs = (tree / "sys").string();
        sources.diskByUuid = (tree / "dev/by-uuid").string();
        sources.diskByLabel = (tree / "dev/by-label").string();
    }

    // Builds sys/<parent>/<disk>/<partition> with the disk's removable flag and a partition
    // marker, then links class/block/<partition> to the partition folder, the layout sysfs shows.
    void addBlock(const std::string& disk, const std::string& partition, const std::string& parent,
                  const std::string& removable, const std::string& sys = "sys") {
        const fs::path node = tree / sys / parent / disk;
        fs::create_directories(node / partition);
        tree.write(sys + "/" + parent + "/" + disk + "/removable", removable + "\n");
        tree.write(sys + "/" + parent + "/" + disk + "/" + partition + "/partition", "1\n");
        fs::create_directories(tree / sys / "class/block");
        fs::create_symlink(node / partition, tree / sys / "class/block" / partition);
    }

    // A volume known by uuid alone, which is enough for assignLetters; its key() reads
    // UUID=<uuid>.
    static Volume volume(const char16_t* key) {
        Volume v;
        v.uuid = key;
        return v;
    }

    testsupport::TempTree tree;
    platform::drives::ScanSources sources;
};

TEST_F(DriveScan, VolumesFromMountInfoAndSysfs) {
    const std::vector<Volume> volumes = platform::drives::scanVolumes(sources);
    // Of the twelve lines only the stick, /data, the DVD and the share remain. The /, /boot/efi
    // and /home mounts, the pseudo and image file systems and the garbage line drop out, and the
    // stick's bind mount folds into the stick.
    ASSERT_EQ(volumes.size(), 4u);
    EXPECT_EQ(volumes[0].mountPoint, u"/media/u/MY STICK");  // the shorter of its two mounts
    EXPECT_EQ(volumes[0].kind, DRIVE_REMOVABLE);
    EXPECT_EQ(volumes[0].uuid, u"1234-ABCD");
    EXPECT_EQ(volumes[0].label, u"MY STICK");
    EXPECT_EQ(volumes[1].mountPoint, u"/data");
    EXPECT_EQ(volumes[1].kind, DRIVE_FIXED);
    EXPECT_EQ(volumes[2].mountPoint, u"/media/u/DVD");
    EXPECT_EQ(volumes[2].kind, DRIVE_CDROM);
    EXPECT_EQ(volumes[3].mountPoint, u"/mnt/nas");
    EXPECT_EQ(volumes[3].kind, DRIVE_REMOTE);
    // With no uuid, the key falls back to the mount source.
    EXPECT_EQ(volumes[3].key(), u"SOURCE=//nas/share");

    // volumeHolding still finds the system disk that scanVolumes leaves out, matching /home/u to
    // sda1.
    const auto home = platform::drives::volumeHolding(sources, u"/home/u");
    ASSERT_TRUE(home);
    EXPECT_EQ(home->label, u"system");
}

TEST_F(DriveScan, BusAndRemovableMediaFromTheDevicePath) {
    struct Case {
        const char* disk;
        const char* partition;
        const char* parent;
        const char* removable;
        STORAGE_BUS_TYPE bus;
        UINT kind;
    };
    const Case cases[] = {
        {"sdb", "sdb1", "devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/host6/target6:0:0/6:0:0:0/block", "0",
         BusTypeUsb, DRIVE_REMOVABLE},
        {"sdc", "sdc1", "devices/pci0000:00/0000:00:17.0/ata2/host1/target1:0:0/1:0:0:0/block", "0", BusTypeAta,
         DRIVE_FIXED},
        {"sdd", "sdd1", "devices/pci0000:00/0000:00:1e.0/0000:05:00.0/fw1/fw1.0/host7/target7:0:0/7:0:0:0/block", "0",
         BusType1394, DRIVE_FIXED},
        {"nvme0n1", "nvme0n1p1", "devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0", "0", BusTypeNvme,
         DRIVE_FIXED},
        {"sde", "sde1", "devices/pci0000:00/0000:00:04.0/virtio2/host2/target2:0:0/2:0:0:0/block", "0", BusTypeScsi,
         DRIVE_FIXED},
        {"vda", "vda1", "devices/pci0000:00/0000:00:05.0/virtio3/block", "0", BusTypeUnknown, DRIVE_FIXED},
        {"mmcblk0", "mmcblk0p1", "devices/pci0000:00/0000:00:14.5/mmc_host/mmc0/mmc0:0001/block", "1", BusTypeUnknown,
         DRIVE_REMOVABLE},
    };
    // The sysfs root itself lies below folders whose names look like a bus;
    // only the device path below it counts.
    const std::string sys = "usb1/host0/ata1/sys";
    // Each case gets its own mount line below /mnt, using 41, 42 and so on as both the mount id
    // and the minor number.
    std::string mi = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
    int minor = 40;
    for (const Case& c : cases) {
        addBlock(c.disk, c.partition, c.parent, c.removable, sys);
        const std::string id = std::to_string(++minor);
        STRING_COPY_ALARMS_OFF
        mi += id + " 22 8:" + id + " / /mnt/" + c.partition + " rw - ext4 /dev/" + c.partition + " rw\n";
        STRING_COPY_ALARMS_ON
    }
    tree.write("mountinfo-buses", mi);
    sources.mountInfo = (tree / "mountinfo-buses").string();
    sources.sysfs = (tree / sys).string();

    const std::vector<Volume> volumes = platform::drives::scanVolumes(sources);
    // Volumes keep the order of their mount lines, so volumes[i] matches cases[i].
    ASSERT_EQ(volumes.size(), std::size(cases));
    for (size_t i = 0; i < volumes.size(); ++i) {
        EXPECT_EQ(volumes[i].bus, cases[i].bus) << cases[i].disk;
        EXPECT_EQ(volumes[i].kind, cases[i].kind) << cases[i].disk;
        // removableMedia follows the sysfs flag alone, while kind also treats USB as removable:
        // sdb has flag 0 yet is DRIVE_REMOVABLE.
        EXPECT_EQ(volumes[i].removableMedia, cases[i].removable[0] == '1') << cases[i].disk;
    }
}

TEST_F(DriveScan, LettersStayWithTheirVolumes) {
    const CString memory = tree.at("config/drives");
    // Letters start at D and follow scan order: stick D, /data E, DVD F, share G. They are written
    // to the memory file the second call reads.
    const auto first = platform::drives::assignLetters(platform::drives::scanVolumes(sources), memory);
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(std::string(1, static_cast<char>(first[0].letter)) + std::string(1, static_cast<char>(first[3].letter)),
              "DG");

    // A new volume seen first, and the stick gone: the others keep their letters.
    std::vector<Volume> again = platform::drives::scanVolumes(sources);
    again.erase(again.begin());
    again.insert(again.begin(), volume(u"new-disk"));
    const auto second = platform::drives::assignLetters(again, memory);
    std::map<CString, char16_t> letters;
    for (const auto& d : second) letters[d.volume.key()] = d.letter;
    EXPECT_EQ(letters[u"UUID=0a1b-data"], u'E');
    EXPECT_EQ(letters[u"SOURCE=/dev/sr0"], u'F');
    EXPECT_EQ(letters[u"SOURCE=//nas/share"], u'G');
    EXPECT_EQ(letters[u"UUID=new-disk"], u'H');  // D still belongs to the absent stick
}

// The remembered volumes are the user's to know, whatever the umask; a file
// an earlier version left open to others is replaced by a private one.
TEST_F(DriveScan, TheRememberedLettersAreTheUsersAlone) {
    // A remembered entry is a letter, a tab and a volume key; this one names a volume the scan
    // will not find.
    tree.write("config/drives", "Q\tUUID=gone\n");
    fs::permissions(tree / "config/drives", fs::perms(0644), fs::perm_options::replace);
    // Under a umask of 022 new files would be 0644, so the 0600 and 0700 checked below must come
    // from the code itself.
    const mode_t umaskBefore = ::umask(022);
    const auto drives =
        platform::drives::assignLetters(platform::drives::scanVolumes(sources), tree.at("config/drives"));
    ::umask(umaskBefore);
    ASSERT_EQ(drives.size(), 4u);
    EXPECT_EQ(fs::status(tree / "config/drives").permissions(), fs::perms(0600));
    EXPECT_EQ(fs::status(tree / "config").permissions(), fs::perms(0700));
    std::ifstream in(tree / "config/drives");
    const std::string remembered((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Entries for absent volumes survive the rewrite.
    EXPECT_NE(std::string::npos, remembered.find("Q\tUUID=gone\n")) << remembered;
    size_t entries = 0;
    // Only the drives file may remain as a regular file in config.
    for (const fs::directory_entry& entry : fs::directory_iterator(tree / "config")) entries += entry.is_regular_file();
    EXPECT_EQ(entries, 1u) << "a temporary file was left";
}

TEST_F(DriveScan, TheTwentyFourthVolumeGetsNoLetter) {
    std::vector<Volume> volumes;
    // The uuids run from disk-0 to disk-23.
    for (int i = 0; i < 24; ++i) volumes.push_back(volume(FormatString(u"disk-%d", i)));
    const auto drives = platform::drives::assignLetters(volumes, tree.at("drives"));
    // D to Z is 23 letters, so the 24th volume, disk-23, is left out of the result.
    ASSERT_EQ(drives.size(), 23u);
    EXPECT_EQ(drives.front().letter, u'D');
    EXPECT_EQ(drives.back().letter, u'Z');
    EXPECT_EQ(drives.back().volume.uuid, u"disk-22");
    // Once a volume is gone its letter can serve the one that had none.
    volumes.erase(volumes.begin());
    // With E to Z still held by disk-1 to disk-22, no unused letter remains, so disk-0's
    // remembered D goes to disk-23. In the test above a free H was chosen over the absent stick's
    // D.
    const auto later = platform::drives::assignLetters(volumes, tree.at("drives"));
    ASSERT_EQ(later.size(), 23u);
    EXPECT_EQ(later.back().volume.uuid, u"disk-23");
    EXPECT_EQ(later.back().letter, u'D');
}

TEST_F(DriveScan, SharesFromMountInfoAndGvfs) {
    // gvfs names the folder after key=value pairs, from which server and share are read.
    fs::create_directories(tree / "gvfs/smb-share:server=files,share=team,user=me");
    fs::create_directories(tree / "gvfs/sftp:host=x");
    // Only the cifs mount and the smb-share folder count, not the sftp one, and mount-table shares
    // come first.
    const auto shares = platform::shares::sharesFrom(sources.mountInfo, (tree / "gvfs").string());
    ASSERT_EQ(shares.size(), 2u);
    EXPECT_EQ(shares[0].server, u"nas");
    EXPECT_EQ(shares[0].share, u"share");
    EXPECT_EQ(shares[0].mountPoint, u"/mnt/nas");
    EXPECT_EQ(shares[1].server, u"files");
    EXPECT_EQ(shares[1].share, u"team");
}

}  // namespace
