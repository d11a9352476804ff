// The storage types every device shares, and the test devices the later
// areas run their operations on.
#include <gtest/gtest.h>

#include "shared/BackupErrors.h"
#include "shared/TextEncodings.h"
#include "support/TestEnvironment.h"
#include "support/TestFolderDevice.h"
#include "support/TestMultiDiscDevice.h"
#include "support/TestRemoteDevice.h"

namespace {

using namespace testsupport;

// Only the exact spelling "Default User" maps to the shared, empty user. Other casings stay
// ordinary user names.
TEST(StorageLocation, DefaultUserIsTheSharedStorage) {
    EXPECT_EQ(StorageLocation(IndexFolder, u"Default User").user, u"");
    EXPECT_EQ(StorageLocation(IndexFolder, u"default user").user, u"default user");
    EXPECT_EQ(StorageLocation(UserFolder, u"anna").user, u"anna");
}

TEST(TestDevices, PathsOfTheStorageFolders) {
    TestFolderDevice device(u"/media/backup");
    // The expected path is built with encodeFileName, so the test does not depend on how names are
    // encoded.
    const CString anna = u"/media/backup/Brimvel.Storage/users/" + encodeFileName(u"anna") + u"/";
    struct Case {
        DevicePathKind kind;
        const char16_t* user;
        const char16_t* relative;
        CString expected;
    };
    // FilesFolder names go into a bucket named by the two characters before the last two.
    // "0123456789AB" goes to 89 and "WXYZ" to WX, while "XYZ" is too short and stays at the top.
    // UsersFolder and StorageRoot ignore the user, and a Default User index goes to the shared
    // index folder.
    const Case cases[] = {
        {UserFolder, u"", u"", u"/media/backup/Brimvel.Storage/"},
        {UserFolder, u"anna", u"", anna},
        {IndexFolder, u"Default User", u"index_1.dat", u"/media/backup/Brimvel.Storage/index/index_1.dat"},
        {IndexFolder, u"anna", u"index_1.dat", anna + u"index/index_1.dat"},
        {FilesFolder, u"anna", u"0123456789AB", anna + u"files/89/0123456789AB"},
        {FilesFolder, u"", u"WXYZ", u"/media/backup/Brimvel.Storage/files/WX/WXYZ"},
        {FilesFolder, u"", u"XYZ", u"/media/backup/Brimvel.Storage/files/XYZ"},
        {IconsFolder, u"anna", u"k.i", anna + u"icons/k.i"},
        {UsersFolder, u"anna", u"", u"/media/backup/Brimvel.Storage/users/"},
        {StorageRoot, u"anna", u"index.xml", u"/media/backup/Brimvel.Storage/index.xml"},
    };
    // Each failure prints the kind and relative name to show which case broke.
    for (const Case& c : cases)
        EXPECT_EQ(device.getPath({c.kind, c.user}, c.relative), c.expected)
            << c.kind << " " << CString(c.relative).toUtf8();
    // An empty root yields an empty path rather than a rooted one.
    EXPECT_EQ(TestFolderDevice(u"").getPath({UserFolder, u""}, u""), u"");
}

TEST(TestDevices, KindsOfDevice) {
    TestFolderDevice folder(u"/tmp/x");
    TestRemoteDevice remote;
    TestMultiDiscDevice disc(u"/tmp/y");
    EXPECT_TRUE(isFolderDevice(folder));
    EXPECT_FALSE(isDiscDevice(folder));
    EXPECT_FALSE(isFolderDevice(remote));
    EXPECT_FALSE(isDiscDevice(remote));
    EXPECT_TRUE(isDiscDevice(disc));
    EXPECT_FALSE(isFolderDevice(disc));
    EXPECT_EQ(remote.getPath({UserFolder, u""}, u""), u"");
    // The remote device reports the largest signed 64-bit value as its total space.
    EXPECT_EQ(remote.getTotalSpace(), 0x7FFFFFFFFFFFFFFFULL);
}

TEST(TestDevices, FolderDeviceKeepsUserStoragesAndLabels) {
    TempTree tree;
    TestFolderDevice device(tree.at("target"));
    // The format stays NotDetected until open, and opening an empty folder makes it PerUser.
    EXPECT_EQ(device.getStorageFormat(), NotDetected);
    EXPECT_FALSE(device.hasUserStorage(u"anna"));
    ASSERT_TRUE(device.open(nullptr));
    EXPECT_EQ(device.getStorageFormat(), PerUser);
    EXPECT_TRUE(device.createUserStorage(u"anna"));
    EXPECT_TRUE(device.hasUserStorage(u"anna"));
    std::vector<StoredFileEntry> users;
    ASSERT_TRUE(device.listFiles(users, {UsersFolder, u""}));
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].name, u"anna");

    EXPECT_EQ(device.readDiskLabel(nullptr, nullptr, nullptr, u"anna"), u"");
    // A label written for Default User is read back for anna, so the label belongs to the device
    // and not to a user.
    EXPECT_EQ(device.writeDiskLabel(2, 3, u"{set}", u"Default User"), u"Brimvel_Set2_Disk3");
    int set = 0, disk = 0;
    CString id;
    EXPECT_EQ(device.readDiskLabel(&set, &disk, &id, u"anna"), u"Brimvel_Set2_Disk3");
    // Packing set and disk into two digits checks both at once: set 2 and disk 3 give 23.
    EXPECT_EQ(set * 10 + disk, 23);
    EXPECT_EQ(id, u"{set}");

    // The name "xyzABcd" has AB just before its last two characters, so the file is written into
    // the AB bucket where the device looks for it.
    tree.write("target/Brimvel.Storage/users/" + encodeFileName(u"anna").toUtf8() + "/files/AB/xyzABcd", "12345");
    std::vector<StoredFileEntry> files;
    ASSERT_TRUE(device.listFiles(files, {FilesFolder, u"anna"}));
    EXPECT_TRUE(device.deleteFile(u"xyzABcd", {FilesFolder, u"anna"}));
    EXPECT_TRUE(device.dropStorage(nullptr, {UserFolder, u"anna"}));
    EXPECT_FALSE(device.hasUserStorage(u"anna"));
}

TEST(TestDevices, OldFormatIsFoundAtOpen) {
    TempTree tree;
    // An index.xml at the storage root makes open report the old format. In that format every user
    // counts as having storage.
    tree.write("target/Brimvel.Storage/index.xml", "<index/>");
    TestFolderDevice device(tree.at("target"));
    ASSERT_TRUE(device.open(nullptr));
    EXPECT_EQ(device.getStorageFormat(), OldXmlIndex);
    EXPECT_TRUE(device.hasUserStorage(u"whoever"));
}

TEST(TestDevices, RemoteDeviceStoresNamesWhileReachable) {
    TestRemoteDevice device;
    device.reachable = false;
    EXPECT_FALSE(device.isMediaPresent());
    // Opening while unreachable throws rather than returning false.
    EXPECT_THROW(device.open(nullptr), AbsentMediaError);
    device.reachable = true;
    ASSERT_TRUE(device.open(nullptr));
    device.createUserStorage(u"anna");
    EXPECT_TRUE(device.hasUserStorage(u"anna"));
    // storeFile reports 1 here, and the name can then be found only under the user it was stored
    // for, not under the shared one.
    EXPECT_EQ(device.storeFile(nullptr, u"a.c", nullptr, nullptr, {FilesFolder, u"anna"}, nullptr), 1);
    EXPECT_TRUE(device.restoreFile(u"a.c", nullptr, nullptr, nullptr, {FilesFolder, u"anna"}, nullptr));
    EXPECT_FALSE(device.restoreFile(u"a.c", nullptr, nullptr, nullptr, {FilesFolder, u""}, nullptr));
    std::vector<StoredFileEntry> users;
    ASSERT_TRUE(device.listFiles(users, {UsersFolder, u""}));
    ASSERT_EQ(users.size(), 1u);
    EXPECT_TRUE(device.dropStorage(nullptr, {UserFolder, u"anna"}));
    // Dropping anna's storage also forgets the names stored in it.
    EXPECT_FALSE(device.restoreFile(u"a.c", nullptr, nullptr, nullptr, {FilesFolder, u"anna"}, nullptr));
    EXPECT_FALSE(device.hasUserStorage(u"anna"));
}

TEST(TestDevices, MultiDiscDeviceWorksOnTheDiscInTheTray) {
    TempTree tree;
    TestMultiDiscDevice device(tree.at("drive"));
    const int first = device.addMedium({});
    const int second = device.addMedium({false, 100, 0});
    EXPECT_FALSE(device.isMediaPresent());
    EXPECT_EQ(device.getDeleteMode(), 0);
    EXPECT_THROW(device.open(nullptr), AbsentMediaError);
    // With the tray empty, opening throws and storing reports 0.
    EXPECT_EQ(device.storeFile(nullptr, u"a.c", nullptr, nullptr, {FilesFolder, u""}, nullptr), 0);

    device.insert(first);
    EXPECT_TRUE(device.open(nullptr));
    EXPECT_EQ(device.getDeleteMode(), 1);
    EXPECT_EQ(device.writeDiskLabel(1, 1, u"{set}", u""), u"Brimvel_Set1_Disk1");
    // Closing with these flags ejects the disc: the tray is then empty and the eject count is 1.
    EXPECT_EQ(device.close(nullptr, true, true), true);
    EXPECT_EQ(device.inTray(), std::nullopt);
    EXPECT_EQ(device.ejectCount, 1);

    device.insert(second);
    // The second medium does not open, its delete mode stays 0, and its total space reads 100.
    EXPECT_FALSE(device.open(nullptr));
    EXPECT_EQ(device.getDeleteMode(), 0);
    EXPECT_EQ(device.getTotalSpace(), 100u);
    EXPECT_EQ(device.readDiskLabel(nullptr, nullptr, nullptr, u""), u"");
    // The first disc's label survives its eject and reinsertion.
    device.insert(first);
    int disk = 0;
    EXPECT_EQ(device.readDiskLabel(nullptr, &disk, nullptr, u""), u"Brimvel_Set1_Disk1");
    EXPECT_EQ(disk, 1);
    MediaTypeList media;
    device.getMediaTypes(media);
    // Two media types are listed, and the second one's size is checked.
    ASSERT_EQ(media.size(), 2u);
    EXPECT_EQ(media[1].second, 4700000000ULL);
}

}  // namespace
