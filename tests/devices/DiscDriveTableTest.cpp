// Burners in the drive table: an optical drive keeps its letter with or
// without a disc, and its recorder address comes with it.
#include <gtest/gtest.h>

#include <fstream>

#include "devices/disc/DiscRecorder.h"
#include "platform/devices/Drives.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using platform::drives::ScanSources;

// Replaces the file with mountinfo lines: the ext4 root always, plus /dev/sr0 mounted read-only as
// iso9660 when discMounted is set.
void writeMounts(const fs::path& file, bool discMounted) {
    std::ofstream out(file, std::ios::trunc);
    out << "20 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
    if (discMounted) out << "21 1 11:0 / /media/anna/BACKUP ro,relatime shared:2 - iso9660 /dev/sr0 ro\n";
}

TEST(DiscDriveTable, AnOpticalDriveKeepsItsLetterWithAndWithoutADisc) {
    testsupport::TempTree tree;
    // The fake sysfs marks sr0 as removable.
    tree.write("sys/class/block/sr0/removable", "1\n");
    ScanSources sources;
    sources.mountInfo = (tree / "mountinfo").string();
    sources.sysfs = (tree / "sys").string();
    sources.diskByUuid = (tree / "by-uuid").string();
    sources.diskByLabel = (tree / "by-label").string();
    // Both scans assign letters with the same drives path, so the second must give the letter the
    // first chose.
    const CString memory = tree.at("drives");

    writeMounts(tree / "mountinfo", false);
    // With no disc mounted, the optical drive is still listed with its burner device and an empty
    // mount point, and the ext4 root gives no entry.
    auto empty = platform::drives::assignLetters(platform::drives::scanVolumes(sources), memory);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].volume.kind, DRIVE_CDROM);
    EXPECT_EQ(empty[0].volume.burner, u"/dev/sr0");
    EXPECT_EQ(empty[0].volume.mountPoint, u"");
    const char16_t letter = empty[0].letter;

    // Mounting the disc keeps the letter and adds the mount point.
    writeMounts(tree / "mountinfo", true);
    auto mounted = platform::drives::assignLetters(platform::drives::scanVolumes(sources), memory);
    ASSERT_EQ(mounted.size(), 1u);
    EXPECT_EQ(mounted[0].letter, letter);
    EXPECT_EQ(mounted[0].volume.burner, u"/dev/sr0");
    EXPECT_EQ(mounted[0].volume.mountPoint, u"/media/anna/BACKUP");
}

TEST(DiscDriveTable, AnEmulatedBurnerLineGivesABurnerLetter) {
    testsupport::TempTree tree;
    fs::create_directories(tree / "burner");
    tree.write("burner/disc.iso");
    tree.write("burner/disc.iso.medium", "kind=DVD+R\ncapacity=2295104\n");
    tree.write("burner/tray", "disc.iso\n");
    // E has an empty mount path, and its last field names the burner folder with the emu: prefix.
    // F is a plain removable volume with no burner field.
    tree.write("drives", "E\t\tcdrom\t\t\t0\t0\t\temu:" + (tree / "burner").string() + "\n" + "F\t" +
                             (tree / "usb").string() + "\tremovable\tSTICK\t1234\t100\t50\n");
    // For this scope, the drive lookups below read this table through BRIMVEL_DRIVES.
    testsupport::ScopedEnv drives("BRIMVEL_DRIVES", (tree / "drives").string());

    auto e = platform::drives::findDrive(u'E');
    ASSERT_TRUE(e);
    EXPECT_EQ(e->volume.burner, CString::fromUtf8("emu:" + (tree / "burner").string()));
    EXPECT_EQ(GetDriveTypeW(u"E:\\"), DRIVE_CDROM);
    EXPECT_EQ(platform::drives::findDrive(u'F')->volume.burner, u"");

    DiscRecorder recorder;
    ASSERT_TRUE(recorder.selectDrive('E'));
    // The medium kind comes from the sidecar of the image that the tray file names.
    EXPECT_EQ(recorder.mediumKind(), DiscDvdPlusR);
    // F has no burner, so selecting it fails with DiscNoDrive.
    EXPECT_FALSE(recorder.selectDrive('F'));
    EXPECT_EQ(recorder.lastError(), DiscNoDrive);
}

}  // namespace
