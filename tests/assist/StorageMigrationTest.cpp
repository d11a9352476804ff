/*
 * Tests bviassist, which moves the index files of portable storage roots into an "index" subfolder
 * on the volume that holds the installation path. The fixture builds one volume, known both as
 * drive E in a drive list and as a vfat mount in a mountinfo fixture, and fills a suffixed and a
 * plain storage root with files that should move and files that should stay. layoutOf snapshots
 * the whole volume. migrated() derives the expected result from the fixture's own layout, so each
 * test compares complete trees before and after the call. Refused calls must leave every file as
 * it was.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "AssistModule.h"
#include "support/ChildProcess.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using assisttest::AssistModule;

using Layout = std::map<std::string, std::string>;

// Every file below `root` with its content, folders as "<folder>".
Layout layoutOf(const fs::path& root) {
    // Relative paths map to file bytes or "<folder>". A std::map keeps keys sorted, so two layouts
    // compare with == and print in order.
    Layout layout;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).string();
        // is_directory follows links, so a link to a folder is recorded as "<folder>". The default
        // iterator does not descend into the link.
        if (entry.is_directory()) {
            layout[relative] = "<folder>";
        } else {
            std::ifstream in(entry.path(), std::ios::binary);
            layout[relative] = {std::istreambuf_iterator<char>(in), {}};
        }
    }
    return layout;
}

// A volume lettered E (for drive texts) and mounted at its own folder (for
// POSIX paths), holding a suffixed and a plain portable storage.
class Migration : public ::testing::Test {
protected:
    testsupport::TempTree dir_;
    const fs::path volume_ = dir_ / "vol";
    testsupport::ScopedEnv drives_{"BRIMVEL_DRIVES", (dir_ / "drives").c_str()};
    testsupport::ScopedEnv mounts_{"BRIMVEL_MOUNTINFO", (dir_ / "mountinfo").c_str()};
    AssistModule assist_ = AssistModule::load();

    void SetUp() override {
        // The drive line has seven fields and no bus. E's mount folder is the volume, so "E:\..."
        // paths land there.
        std::ofstream(dir_ / "drives") << "E\t" << volume_.string() << "\tfixed\tPORT\tuuid-e\t1000000\t500000\n";
        // The volume is also listed as its own vfat mount, so a POSIX path below it can be
        // resolved to it.
        testsupport::writeMountInfo(dir_ / "mountinfo", {{"/", "ext4"}, {volume_.string(), "vfat"}});
        dir_.write("vol/Brimvel.Storage.S/index_1.dat", "s1");
        // The upper-case name is expected to move with its case kept.
        dir_.write("vol/Brimvel.Storage.S/INDEX_2.DAT", "s2");
        // These stay put: a name that is no index file, a name with an extra extension, and a
        // folder whose name looks like an index file.
        dir_.write("vol/Brimvel.Storage.S/other.txt", "o");
        dir_.write("vol/Brimvel.Storage.S/index_1.dat.bak", "b");
        fs::create_directories(volume_ / "Brimvel.Storage.S/index_9.dat");
        dir_.write("vol/Brimvel.Storage/index_1.dat", "p1 new");
        // The plain root already holds an older index_1.dat in its index folder, so the move there
        // has to replace it.
        dir_.write("vol/Brimvel.Storage/index/index_1.dat", "p1 old");
        dir_.write("vol/Brimvel.Storage/index/index_3.dat", "p3");
        dir_.write("vol/opt/Brimvel/brimvel", "program");
    }

    // The suffixed root gains an index folder holding index_1.dat and INDEX_2.DAT. In the plain
    // root, "p1 new" replaces "p1 old". index_3.dat, other.txt, the .bak file and the index_9.dat
    // folder are unchanged.
    Layout migrated() const {
        Layout expected = layoutOf(volume_);
        expected.erase("Brimvel.Storage.S/index_1.dat");
        expected.erase("Brimvel.Storage.S/INDEX_2.DAT");
        expected["Brimvel.Storage.S/index"] = "<folder>";
        expected["Brimvel.Storage.S/index/index_1.dat"] = "s1";
        expected["Brimvel.Storage.S/index/INDEX_2.DAT"] = "s2";
        expected.erase("Brimvel.Storage/index_1.dat");
        expected["Brimvel.Storage/index/index_1.dat"] = "p1 new";
        return expected;
    }
};

TEST_F(Migration, NullEditionGivesBackTheSuffixItself) {
    const char suffix[] = "S";
    const Layout before = layoutOf(volume_);
    // With a null edition, the suffix comes back and nothing moves, whether or not an installation
    // path is given.
    EXPECT_EQ(assist_.bviassist("E:\\Brimvel", suffix, nullptr), suffix);
    EXPECT_EQ(assist_.bviassist(nullptr, suffix, nullptr), suffix);
    EXPECT_EQ(layoutOf(volume_), before);
}

TEST_F(Migration, OtherEditionsMoveNothing) {
    const Layout before = layoutOf(volume_);
    // Case and blanks count in the edition. Capitals or a trailing blank do not make a portable
    // edition, and an empty edition returns null rather than the suffix.
    for (const char* edition : {"brimvel", "Brimvel-Portable", "brimvel-portable ", "relumen", ""}) {
        EXPECT_EQ(assist_.bviassist("E:\\Brimvel", "S", edition), nullptr) << edition;
        EXPECT_EQ(layoutOf(volume_), before) << edition;
    }
}

TEST_F(Migration, NullInstallationPathGivesNullAndMovesNothing) {
    const Layout before = layoutOf(volume_);
    EXPECT_EQ(assist_.bviassist(nullptr, "S", "brimvel-portable"), nullptr);
    EXPECT_EQ(layoutOf(volume_), before);
}

TEST_F(Migration, PortableEditionsMoveTheIndexFilesOfBothRoots) {
    const Layout expected = migrated();
    EXPECT_EQ(assist_.bviassist("E:\\Brimvel", "S", "brimvel-portable"), nullptr);
    EXPECT_EQ(layoutOf(volume_), expected);
}

TEST_F(Migration, ThePathsVolumeIsFoundByItsMountPoint) {
    const Layout expected = migrated();
    const std::string path = (volume_ / "opt/Brimvel").string();
    // A path with no drive letter, so the volume has to come from the mountinfo fixture. A second
    // "-portable" edition name migrates the same way.
    EXPECT_EQ(assist_.bviassist(path.c_str(), "S", "relumen-portable"), nullptr);
    EXPECT_EQ(layoutOf(volume_), expected);
}

TEST_F(Migration, WithoutASuffixOnlyThePlainRootMoves) {
    for (const char* suffix : {static_cast<const char*>(nullptr), ""}) {
        // The expected layout is rebuilt on each pass, because the first pass has already moved
        // the plain root's index file.
        Layout expected = layoutOf(volume_);
        expected.erase("Brimvel.Storage/index_1.dat");
        expected["Brimvel.Storage/index/index_1.dat"] = "p1 new";
        EXPECT_EQ(assist_.bviassist("E:\\Brimvel", suffix, "brimvel-portable"), nullptr);
        EXPECT_EQ(layoutOf(volume_), expected);
        // Puts the plain root's index_1.dat back, so the second suffix value has something to
        // move.
        dir_.write("vol/Brimvel.Storage/index_1.dat", "p1 new");
    }
}

TEST_F(Migration, AnAbsentDriveMovesNothing) {
    const Layout before = layoutOf(volume_);
    // F is not in the drive list, and a bare relative path names no drive; neither may move
    // anything.
    EXPECT_EQ(assist_.bviassist("F:\\Brimvel", "S", "brimvel-portable"), nullptr);
    EXPECT_EQ(assist_.bviassist("Brimvel", "S", "brimvel-portable"), nullptr);
    EXPECT_EQ(layoutOf(volume_), before);
}

// A link named "index" would carry the index files to wherever it points.
TEST_F(Migration, AnIndexLinkIsNotFollowed) {
    fs::create_directories(dir_ / "elsewhere");
    fs::remove_all(volume_ / "Brimvel.Storage/index");
    // The iterator does not follow the link, so layoutOf records it only as "<folder>". For that
    // reason the target folder is checked for emptiness separately.
    fs::create_directory_symlink(dir_ / "elsewhere", volume_ / "Brimvel.Storage/index");
    const Layout before = layoutOf(volume_);
    EXPECT_EQ(assist_.bviassist("E:\\Brimvel", nullptr, "brimvel-portable"), nullptr);
    EXPECT_EQ(layoutOf(volume_), before);
    EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));
}

// A move the user may not make fails as a whole: the index file stays in the
// root and the file it would have replaced stays in the index folder.
struct FaultCase {
    const char* name;
    const char* lockedFolder;  // made root's and closed to the test user
};

// Cases print as their names in test output.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class MigrationFault : public Migration, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(MigrationFault, AFailedMoveLosesNothing) {
    // Needs a separate unprivileged user. Without one, the case is skipped rather than failed.
    if (const auto reason = testsupport::testUserUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
    testsupport::giveToTestUser(dir_.root());
    const fs::path locked = volume_ / GetParam().lockedFolder;
    // Giving the folder to uid 0 needs privilege, hence ASSERT. With mode 755 the test user may
    // read and enter the folder, but cannot create or remove entries in it.
    ASSERT_EQ(chown(locked.c_str(), 0, 0), 0);
    fs::permissions(locked, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    const Layout before = layoutOf(volume_);
    // The call runs as the test user in a child. Exit code 0 shows the child ran through, and the
    // unchanged layout shows that nothing was half moved.
    const auto child =
        testsupport::runAsTestUser([&] { assist_.bviassist("E:\\Brimvel", nullptr, "brimvel-portable"); });
    EXPECT_EQ(child.exitCode, 0) << child.err;
    EXPECT_EQ(layoutOf(volume_), before);
}

// The call passes a null suffix, so only the plain root is involved. Locking its index folder
// blocks the replacing move into it. Locking the root blocks taking index_1.dat out of it.
INSTANTIATE_TEST_SUITE_P(Cases, MigrationFault,
                         ::testing::Values(FaultCase{"IndexFolderNotWritable", "Brimvel.Storage/index"},
                                           FaultCase{"RootFolderNotWritable", "Brimvel.Storage"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
