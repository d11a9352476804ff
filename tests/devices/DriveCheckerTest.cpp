// The background presence check of targets that are not a local drive.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "DeviceTestSupport.h"
#include "devices/DriveChecker.h"
#include "operations/OperationQueue.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsFixture.h"

namespace {

using namespace std::chrono_literals;
using settings::kCurrentUserProfile;
namespace keys = settings::keys;

class NeverRuns : public AbstractOperation {
public:
    NeverRuns() : AbstractOperation({}, u"anna", 0) {}
    void execute() override {}
    int getOperationType() override { return 9; }
};

// Waits up to 5 s for the flag to read `expected`.
bool becomes(bool expected) {
    for (int i = 0; i < 500; ++i) {
        if (CDriveChecker::GetInstance()->isPresent() == expected) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

class DriveCheckerConcurrency : public SettingsFixture {
protected:
    void TearDown() override {
        CDriveChecker::Stop(false);
        clearOperationQueue(false);
        SettingsFixture::TearDown();
    }
    void mountShare(bool mounted) {
        tree.write("shares", mounted ? "\\\\nas\\Share\t" + (tree / "mnt/nas").string() + "\n" : std::string());
    }
};

TEST_F(DriveCheckerConcurrency, FollowsTheTargetOnlyWhileTheQueueIsIdle) {
    addUser(u"anna");
    settings::set<settings::backup_target_type>(keys::BackupTargetType, settings::TARGET_NETWORK_SHARE,
                                                kCurrentUserProfile);
    settings::set<CString>(keys::UncBackupPath, u"\\\\nas\\Share\\backup", kCurrentUserProfile);
    ASSERT_TRUE(CDriveChecker::Start(20));
    EXPECT_TRUE(CDriveChecker::GetInstance()->isPresent());

    mountShare(false);
    EXPECT_TRUE(becomes(false));

    // An operation waits in the queue: the flag keeps its value. A check that
    // began while the queue was still idle ends well within the pause.
    queueOperation(new NeverRuns);
    std::this_thread::sleep_for(200ms);
    mountShare(true);
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(CDriveChecker::GetInstance()->isPresent());
    clearOperationQueue(false);
    EXPECT_TRUE(becomes(true));
}

TEST_F(DriveCheckerConcurrency, StopsAtOnceOrAfterItsThreadAndStartsAgain) {
    addUser(u"anna");
    settings::set<settings::backup_target_type>(keys::BackupTargetType, settings::TARGET_DRIVE, kCurrentUserProfile);
    CWinThread* thread = CDriveChecker::Start(CDriveChecker::kDefaultIntervalMs);
    ASSERT_TRUE(thread);
    EXPECT_EQ(CDriveChecker::Start(20), thread);
    const auto started = std::chrono::steady_clock::now();
    CDriveChecker::Stop(true);
    CDriveChecker::Stop(false);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    ASSERT_TRUE(CDriveChecker::Start(20));
    CDriveChecker::Stop(false);
    CDriveChecker::Stop(false);
}

// A run without settings ends the poller's thread quietly.
TEST(DriveCheckerWithoutSettingsConcurrency, ThePollerEndsQuietly) {
    CWinThread* thread = CDriveChecker::Start(20);
    ASSERT_TRUE(thread);
    EXPECT_EQ(WaitForSingleObject(thread->m_hThread, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(CDriveChecker::GetInstance()->isPresent());
    CDriveChecker::Stop(false);
}

}  // namespace
