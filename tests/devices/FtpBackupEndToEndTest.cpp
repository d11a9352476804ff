// Whole backups onto the FTP device of the profile and restores from it:
// encrypted and compressed, incremental, and a server that runs full.
#include "DeviceTestSupport.h"
#include "FtpTestServer.h"
#include "devices/DeviceFactory.h"
#include "devices/ftp/FTPDevice.h"
#include "operations/DiskBackupFixture.h"
#include "platform/devices/NetworkInterfaces.h"
#include "support/TestData.h"

namespace {

using namespace optest;

class FtpBackupEndToEnd : public DiskBackupFixture {
protected:
    static void SetUpTestSuite() { server = new devtest::FtpTestServer; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        DiskBackupFixture::SetUp();
        // The device wants a network beyond loopback; the server is on it
        // all the same, so a host with loopback alone runs the test too.
        platform::setNetworkInterfaceSource([] {
            return std::vector<platform::NetworkInterface>{{"lo", true, true, true}, {"eth0", true, true, false}};
        });
        using namespace settings;
        const CString url = CString::fromUtf8("ftp://127.0.0.1:" + std::to_string(server->port()) + "/backups/");
        fs::create_directories(server->root() / "backups");
        set<backup_target_type>(keys::BackupTargetType, TARGET_FTP, kCurrentUserProfile);
        set<CString>(keys::FtpBackupPath, url, kCurrentUserProfile);
        set<CString>(keys::FtpUserName, u"quota", kCurrentUserProfile);
        set<CString>(keys::FtpPassword, u"pw", kCurrentUserProfile);
        set<bool>(keys::UseFtpProxy, false, kCurrentUserProfile);
    }
    void TearDown() override {
        server->setFull(false);
        platform::setNetworkInterfaceSource({});
        DiskBackupFixture::TearDown();
    }

    // A device of the profile for each run, as the program makes one.
    std::shared_ptr<Device> target() {
        services.target = CreateTargetDevice();
        EXPECT_NE(nullptr, dynamic_cast<FTPDevice*>(services.target.get()));
        return services.target;
    }

    std::string backupToServer(const std::string& source, ULONGLONG* created) {
        BackupOperation operation(target(), u"alice", {tree.at(source)}, true, true, u"AES", u"pw", nullptr);
        operation.waitBeforeRetry = [](DWORD) {};
        *created = operation.getCreated();
        return outcome(operation);
    }

    std::string restoreFromServer(const std::string& source, const std::string& into, ULONGLONG when) {
        fs::create_directories(tree / into);
        RestoreOperation operation(target(), u"alice", tree.at(source), u"pw", tree.at(into), true,
                                   static_cast<LONGLONG>(when));
        operation.ignoreReleaseDelayMs = 0;
        return outcome(operation);
    }

    static inline devtest::FtpTestServer* server = nullptr;
};

TEST_F(FtpBackupEndToEnd, BacksUpIncrementallyRestoresAndSurvivesAFullServer) {
    put("src/docs/readme.txt", std::string(5000, 'r'));
    put("src/deep/er/nested.bin", testsupport::noise(70000, 3));
    put("src/Ünïcödé name.txt", "unicode");
    put("src/empty.txt", "");
    put("src/change.txt", "first");
    ULONGLONG first = 0, second = 0, third = 0, fourth = 0;
    ASSERT_EQ("ok", backupToServer("src", &first));

    put("src/change.txt", "second version");
    put("src/new.txt", "added");
    const Files afterSecond = filesBelow(tree / "src");
    ASSERT_EQ("ok", backupToServer("src", &second));
    ASSERT_EQ("ok", restoreFromServer("src", "restored", second + 1));
    EXPECT_EQ(afterSecond, filesBelow(tree / "restored"));

    // A full server fails the run with the media error; the index of the
    // run before stays whole and readable.
    put("src/change.txt", "third, never stored");
    server->setFull(true);
    EXPECT_EQ(devtest::text(u"MsgErrorWriteProtect").toUtf8(), backupToServer("src", &third));
    server->setFull(false);
    ASSERT_EQ("ok", restoreFromServer("src", "after full", third + 1));
    EXPECT_EQ(afterSecond, filesBelow(tree / "after full"));

    put("src/change.txt", "fourth");
    const Files afterFourth = filesBelow(tree / "src");
    ASSERT_EQ("ok", backupToServer("src", &fourth));
    ASSERT_EQ("ok", restoreFromServer("src", "newest", fourth + 1));
    EXPECT_EQ(afterFourth, filesBelow(tree / "newest"));
}

}  // namespace
