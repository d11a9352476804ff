// The device of the current profile's target, its cache, presence and type,
// and the storage user.
#include <gtest/gtest.h>

#include "DeviceTestSupport.h"
#include "devices/DeviceFactory.h"
#include "devices/DeviceServices.h"
#include "devices/LocalCacheDevice.h"
#include "devices/NetworkShareDevice.h"
#include "devices/SimpleDevice.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsFixture.h"
#include "shared/EasyException.h"
#include "shared/HexText.h"
#include "operations/StorageServices.h"
#include "shared/UserAccounts.h"
#include "support/TestFolderDevice.h"

namespace {

using namespace devtest;
using settings::kCurrentUserProfile;
namespace keys = settings::keys;

// A maker installed for the scope that records what it was given.
class ScopedMaker {
public:
    // Registering returns the maker that was in place for this kind, and the destructor puts it
    // back. The new maker copies the settings it receives into given and returns a
    // TestFolderDevice rooted at their path. Because it captures this, it touches this object only
    // while it is registered.
    explicit ScopedMaker(DeviceKind kind) : kind_(kind) {
        previous_ = registerDeviceMaker(kind, [this](const DeviceSettings& s) {
            given = s;
            return std::make_shared<testsupport::TestFolderDevice>(s.path);
        });
    }
    ~ScopedMaker() { registerDeviceMaker(kind_, previous_); }

    // Overwritten on each call of the maker, so it holds the settings of the latest device made
    // for this kind.
    DeviceSettings given;

private:
    DeviceKind kind_;
    DeviceMaker previous_;
};

class DeviceFactoryTest : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        addUser(u"anna");
        // Two volumes for the tests: E is a removable volume at mnt/usb and H is a cdrom volume at
        // mnt/dvd.
        tree.write("drives", "E\t" + (tree / "mnt/usb").string() + "\tremovable\tSTICK\t1\t100\t50\n" + "H\t" +
                                 (tree / "mnt/dvd").string() + "\tcdrom\tDISC\t2\t100\t0\n");
        // Writing a file inside mnt/dvd makes that folder exist.
        tree.write("mnt/dvd/.keep");
    }

    // Writes the profile's target type, then the drive name, share path or FTP path according to
    // that type. The share user is written on every call, so a call without one clears the user
    // set before. The share password is always pw.
    static void setTarget(settings::backup_target_type type, const CString& path, const CString& uncUser = {}) {
        settings::set<settings::backup_target_type>(keys::BackupTargetType, type, kCurrentUserProfile);
        if (type == settings::TARGET_DRIVE) settings::set<CString>(keys::DriveName, path, kCurrentUserProfile);
        if (type == settings::TARGET_NETWORK_SHARE)
            settings::set<CString>(keys::UncBackupPath, path, kCurrentUserProfile);
        if (type == settings::TARGET_FTP) settings::set<CString>(keys::FtpBackupPath, path, kCurrentUserProfile);
        settings::set<CString>(keys::UncUserName, uncUser, kCurrentUserProfile);
        settings::set<CString>(keys::UncPassword, u"pw", kCurrentUserProfile);
    }
};

TEST_F(DeviceFactoryTest, ChoosesTheDeviceByTargetTypeAndShareUser) {
    setTarget(settings::TARGET_DRIVE, u"E");
    auto disk = std::dynamic_pointer_cast<SimpleDevice>(CreateTargetDevice());
    ASSERT_TRUE(disk);
    // The drive name E gives the root E:\.
    EXPECT_EQ(disk->getRootPath(), u"E:\\");
    EXPECT_EQ(GetTargetDeviceType(), DEVICE_EXTERNAL);

    setTarget(settings::TARGET_NETWORK_SHARE, u"\\\\nas\\Share", u"anna");
    auto share = std::dynamic_pointer_cast<NetworkShareDevice>(CreateTargetDevice());
    ASSERT_TRUE(share);
    EXPECT_EQ(share->getRootPath(), u"\\\\nas\\Share");
    // A share device is created without connecting.
    EXPECT_FALSE(share->isConnected());
    EXPECT_EQ(GetTargetDeviceType(), DEVICE_NETWORK);

    // A share user with a path that is no share, and a share without a user,
    // give plain folders.
    setTarget(settings::TARGET_NETWORK_SHARE, tree.at("target"), u"anna");
    EXPECT_FALSE(std::dynamic_pointer_cast<NetworkShareDevice>(CreateTargetDevice()));
    EXPECT_TRUE(std::dynamic_pointer_cast<SimpleDevice>(CreateTargetDevice()));
    // Making these devices does not create the folder, while the presence check further down does.
    EXPECT_FALSE(std::filesystem::exists(tree / "target"));
    // Without a user argument, setTarget clears the share user, so the UNC path alone gives no
    // share device.
    setTarget(settings::TARGET_NETWORK_SHARE, u"\\\\nas\\Share");
    EXPECT_FALSE(std::dynamic_pointer_cast<NetworkShareDevice>(CreateTargetDevice()));
}

TEST_F(DeviceFactoryTest, OperationsReachTheFactoryOnceInstalled) {
    setTarget(settings::TARGET_DRIVE, u"E");
    // Operations reach the factory only through installed services, so before
    // installDeviceServices this gives no device.
    EXPECT_FALSE(createTargetDevice());
    installDeviceServices();
    auto disk = std::dynamic_pointer_cast<SimpleDevice>(createTargetDevice());
    ASSERT_TRUE(disk);
    EXPECT_EQ(disk->getRootPath(), u"E:\\");
    EXPECT_TRUE(std::dynamic_pointer_cast<LocalCacheDevice>(createLocalCacheDevice()));
    SetStorageUserName(u"bert");
    EXPECT_EQ(getStorageUserName(), u"bert");
    // Puts back the process user and clears the services, so later tests see the starting state,
    // such as the storage user being the process user.
    SetStorageUserName(CSystem::GetCurrentUserName());
    setStorageServices(nullptr);
}

TEST_F(DeviceFactoryTest, DiscAndFtpTargetsNeedTheirRegisteredDevices) {
    // Setting up libcurl registers the FTP device; this test runs without it.
    const DeviceMaker registeredFtp = registerDeviceMaker(DeviceKind::Ftp, {});
    setTarget(settings::TARGET_DRIVE, u"H");
    // H is the cdrom volume of the table. With no Disc maker and no FTP maker, both targets must
    // throw, and ADD_FAILURE is reached only if no exception comes.
    for (settings::backup_target_type type : {settings::TARGET_DRIVE, settings::TARGET_FTP}) {
        if (type == settings::TARGET_FTP) setTarget(type, u"ftp://host/dir");
        try {
            CreateTargetDevice();
            ADD_FAILURE() << type;
        } catch (const CEasyException& e) {
            EXPECT_EQ(e.message(), u"DeviceIsUnsupported");
            EXPECT_EQ(e.GetText(true), text(u"DeviceIsUnsupported"));
        }
    }
    registerDeviceMaker(DeviceKind::Ftp, registeredFtp);
    ScopedMaker disc(DeviceKind::Disc);
    setTarget(settings::TARGET_DRIVE, u"H");
    EXPECT_TRUE(CreateTargetDevice());
    EXPECT_EQ(disc.given.path, u"H:\\");
    EXPECT_EQ(GetTargetDeviceType(), DEVICE_CDDVD);

    ScopedMaker ftp(DeviceKind::Ftp);
    setTarget(settings::TARGET_FTP, u"ftp://host/dir");
    // The FTP user, password and proxy settings all reach the maker through DeviceSettings.
    settings::set<CString>(keys::FtpUserName, u"bob", kCurrentUserProfile);
    settings::set<CString>(keys::FtpPassword, u"ftp-pw", kCurrentUserProfile);
    settings::set<bool>(keys::UseFtpProxy, true, kCurrentUserProfile);
    settings::set<CString>(keys::FirewallLogin, u"proxy", kCurrentUserProfile);
    EXPECT_TRUE(CreateTargetDevice());
    EXPECT_EQ(ftp.given.path, u"ftp://host/dir");
    EXPECT_EQ(ftp.given.user, u"bob");
    EXPECT_EQ(ftp.given.password, u"ftp-pw");
    EXPECT_TRUE(ftp.given.useProxy);
    EXPECT_EQ(ftp.given.proxyUser, u"proxy");
    EXPECT_EQ(GetTargetDeviceType(), DEVICE_FTP);
}

TEST_F(DeviceFactoryTest, PresenceAsksAFreshDeviceExceptForTheFloppy) {
    setTarget(settings::TARGET_DRIVE, u"a");
    // Drive a has no line in the table written by SetUp and still counts as present, while F, also
    // absent, does not.
    EXPECT_TRUE(IsTargetDevicePresent());
    setTarget(settings::TARGET_DRIVE, u"F");
    EXPECT_FALSE(IsTargetDevicePresent());
    setTarget(settings::TARGET_NETWORK_SHARE, tree.at("target/backups"));
    EXPECT_TRUE(IsTargetDevicePresent());
    // Asking for the presence of a folder target creates the folder, unlike creating the device.
    EXPECT_TRUE(std::filesystem::is_directory(tree / "target/backups"));
}

TEST_F(DeviceFactoryTest, EachTargetHasItsOwnPrivateCacheFolder) {
    setTarget(settings::TARGET_NETWORK_SHARE, u"\\\\nas\\Share");
    EXPECT_EQ(GetLocalCacheFolder(), tree.at("cache") + u"/brimvel/Cache/");
    auto cache = std::dynamic_pointer_cast<LocalCacheDevice>(CreateLocalCacheDevice());
    ASSERT_TRUE(cache);
    // The cache root is the cache folder plus the MD5 of the target path, so each target gets a
    // folder of its own.
    EXPECT_EQ(cache->getRootPath(), GetLocalCacheFolder() + md5OfString(u"\\\\nas\\Share"));
    // Only the owner may read, write or enter the cache folder.
    EXPECT_EQ(modeOf(tree / "cache/brimvel/Cache"), 0700u);
}

TEST_F(DeviceFactoryTest, TheStorageUserStartsAsTheProcessUser) {
    EXPECT_EQ(GetStorageUserName(), CSystem::GetCurrentUserName());
    SetStorageUserName(u"bob");
    EXPECT_EQ(GetStorageUserName(), u"bob");
    // Puts the process user back for the other tests.
    SetStorageUserName(CSystem::GetCurrentUserName());
}

// A plain TEST has no SettingsFixture, so no profile manager exists and the factory's first
// settings read throws.
TEST(DeviceFactory, WithoutSettingsTheFactoryThrows) {
    try {
        CreateTargetDevice();
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "[ settings::get ] can't get ProfileManager instance");
    }
}

}  // namespace
