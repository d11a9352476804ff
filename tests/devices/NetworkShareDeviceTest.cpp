// The share device logs on before it touches the share; failures name the
// share and the reason.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include "DeviceTestSupport.h"
#include "devices/NetworkShareDevice.h"
#include "platform/devices/NetworkConnections.h"
#include "shared/ApiErrorText.h"
#include "shared/BackupErrors.h"
#include "shared/TextEncodings.h"

namespace {

using namespace devtest;

// Hosts that answer, and the one password the shares take.
class FakeConnections : public platform::NetworkConnections {
public:
    // Every host asked about is recorded. By default only \\nas answers.
    bool isDestinationReachable(const CString& host) override {
        asked.insert(host);
        return reachable.count(host) > 0;
    }
    // Each call is counted. It succeeds only for user anna with password secret and answers
    // ERROR_INVALID_PASSWORD otherwise.
    DWORD addConnection(const CString& remote, const CString& password, const CString& user) override {
        ++logons;
        lastRemote = remote;
        return user == u"anna" && password == u"secret" ? 0 : ERROR_INVALID_PASSWORD;
    }
    // Every cancel succeeds and is counted.
    DWORD cancelConnection(const CString&) override {
        ++cancels;
        return 0;
    }

    std::set<CString> reachable = {u"\\\\nas"};
    std::set<CString> asked;
    CString lastRemote;
    int logons = 0;
    int cancels = 0;
};

class NetworkShareDeviceTest : public PathFixture {
protected:
    void SetUp() override {
        PathFixture::SetUp();
        // Installed before the device is made, so the device's log-ons reach this fake. TearDown
        // puts nullptr back so that no later test reaches it.
        platform::setNetworkConnections(connections);
    }
    void TearDown() override {
        platform::setNetworkConnections(nullptr);
        PathFixture::TearDown();
    }

    // The expected refusal: the translated ErrNetUserWrong, a space and a line break, then the
    // path, a colon and the reason.
    static CString failure(const CString& path, const CString& reason) {
        return text(u"ErrNetUserWrong") + u" \n" + path + u": " + reason;
    }

    std::shared_ptr<FakeConnections> connections = std::make_shared<FakeConnections>();
};

TEST_F(NetworkShareDeviceTest, LogsOnOnceAndDropsTheConnectionWhenAsked) {
    {
        NetworkShareDevice device(u"\\\\nas\\Share\\backup", u"anna", u"secret");
        ASSERT_TRUE(device.open(nullptr));
        EXPECT_TRUE(device.isConnected());
        EXPECT_TRUE(device.isMediaPresent());
        EXPECT_EQ(connections->logons, 1);
        EXPECT_EQ(connections->lastRemote, u"\\\\nas\\Share\\backup");
        EXPECT_TRUE(std::filesystem::is_directory(tree / "mnt/nas/backup"));
        // A close whose last argument is false keeps the connection. Only the close with true
        // cancels it.
        device.close(nullptr, false, false);
        EXPECT_EQ(connections->cancels, 0);
        device.close(nullptr, false, true);
        EXPECT_FALSE(device.isConnected());
        EXPECT_EQ(connections->cancels, 1);
        // The reopen logs on again, and destroying the device cancels that connection, which
        // brings the count to 2.
        ASSERT_TRUE(device.open(nullptr));
    }
    // The device that goes drops what it still holds.
    EXPECT_EQ(connections->cancels, 2);
}

TEST_F(NetworkShareDeviceTest, ARefusedLogOnNamesTheShareAndTheReason) {
    struct Case {
        const char16_t* path;
        const char16_t* password;
        CString reason;
    };
    // Only the first case reaches addConnection. Both \\gone cases stop at the reachability check,
    // so the log-on count ends at 1.
    const Case cases[] = {
        {u"\\\\nas\\Share", u"wrong", getApiErrorText(ERROR_INVALID_PASSWORD)},
        {u"\\\\gone\\Share", u"secret", u"Destination unreachable"},
        {u"\\\\gone", u"secret", u"Destination unreachable"},
    };
    for (const Case& c : cases) {
        NetworkShareDevice device(c.path, u"anna", c.password);
        try {
            device.open(nullptr);
            ADD_FAILURE() << CString(c.path).toUtf8();
        } catch (const CriticalGeneralError& e) {
            EXPECT_EQ(e.text, failure(c.path, c.reason));
        }
        EXPECT_FALSE(device.isConnected());
    }
    // A root that is only a server is the host itself; no log-on is tried
    // with a host that does not answer.
    EXPECT_TRUE(connections->asked.count(u"\\\\gone"));
    EXPECT_EQ(connections->logons, 1);
}

TEST_F(NetworkShareDeviceTest, PresenceFollowsTheFolderWhateverTheLogOnGave) {
    // The wrong password still gives presence, because presence depends only on the folder. An
    // unmounted share and an unanswering host give none.
    EXPECT_TRUE(NetworkShareDevice(u"\\\\nas\\Share", u"anna", u"wrong").isMediaPresent());
    EXPECT_FALSE(NetworkShareDevice(u"\\\\nas\\Unmounted", u"anna", u"secret").isMediaPresent());
    EXPECT_FALSE(NetworkShareDevice(u"\\\\gone\\Share", u"anna", u"secret").isMediaPresent());
}

// A link the server shows in the storage is the server's business: the share
// device goes through it, where the disk device on the same folder refuses
// it by name before it makes anything.
TEST_F(NetworkShareDeviceTest, TheShareKeepsItsOwnRulesForLinksInTheStorage) {
    namespace fs = std::filesystem;
    fs::create_directories(tree / "mnt/nas/backup");
    fs::create_directories(tree / "mnt/nas/elsewhere");
    // The storage folder is replaced by a link to a folder outside it.
    fs::create_directory_symlink(tree / "mnt/nas/elsewhere", tree / "mnt/nas/backup/Brimvel.Storage");

    SimpleDevice disk(tree.at("mnt/nas/backup"));
    ASSERT_TRUE(disk.open(nullptr));
    const CString refused = FormatString(text(u"ErrStorageFolderForeign"), tree.at("mnt/nas/backup/Brimvel.Storage"));
    // Both calls have to throw ErrStorageFolderForeign naming the link's path, and leave the link
    // target empty.
    for (const auto& touch : std::vector<std::function<bool()>>{[&] { return disk.hasUserStorage(u"anna"); },
                                                                [&] { return disk.createUserStorage(u"anna"); }}) {
        try {
            touch();
            ADD_FAILURE() << "the link was followed";
        } catch (const CriticalMediaError& e) {
            EXPECT_EQ(e.text, refused);
        }
    }
    EXPECT_TRUE(fs::is_empty(tree / "mnt/nas/elsewhere"));

    NetworkShareDevice share(u"\\\\nas\\Share\\backup", u"anna", u"secret");
    // Opened on the same folder, the share follows the link, so the user storage appears under
    // elsewhere.
    ASSERT_TRUE(share.open(nullptr));
    EXPECT_FALSE(share.hasUserStorage(u"anna"));
    EXPECT_TRUE(share.createUserStorage(u"anna"));
    EXPECT_TRUE(share.hasUserStorage(u"anna"));
    EXPECT_TRUE(fs::is_directory(tree / ("mnt/nas/elsewhere/users/" + encodeFileName(u"anna").toUtf8() + "/index")));
}

TEST(NetworkConnections, RefusesWhatIsNotADiskShareWithoutAsking) {
    NETRESOURCEW resource;
    resource.dwType = RESOURCETYPE_DISK;
    resource.lpRemoteName = u"/not/unc";
    // A remote name that is not UNC, a bare server with no share, and a null resource are all
    // refused with ERROR_INVALID_PARAMETER.
    EXPECT_EQ(WNetAddConnection2W(&resource, u"p", u"u", 0), ERROR_INVALID_PARAMETER);
    resource.lpRemoteName = u"\\\\server";
    EXPECT_EQ(WNetAddConnection2W(&resource, u"p", u"u", 0), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(WNetAddConnection2W(nullptr, u"p", u"u", 0), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(IsDestinationReachableW(u"\\\\", nullptr));
}

}  // namespace
