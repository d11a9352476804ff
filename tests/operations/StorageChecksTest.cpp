// Operation packs and the operations that check or maintain a storage as a
// whole: the writability and format checks, the password check and change,
// and deleting a user's storage.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "StoreRestoreFixture.h"
#include "operations/BackupReport.h"
#include "operations/ChangePasswordOperation.h"
#include "operations/CheckStorageCredentialsOperation.h"
#include "operations/CheckStorageFormatOperation.h"
#include "operations/CheckTargetIsWritableOperation.h"
#include "operations/DeleteStorageOperation.h"
#include "operations/OperationsPack.h"
#include "settings/SettingsKeys.h"

namespace {

using namespace optest;
using backup::CheckStorageFormatOperation;
using backup::CheckTargetIsWritableOperation;
using backup::OperationsPack;

// The storage upgrade as the format check sees it: it records what it was
// made with and reports the conversion result the test gives.
class TestStorageUpgrade : public AbstractOperation {
public:
    // One record per upgrade the maker builds: the passwords, cipher and two flags that the format
    // check handed over, so a row can check what the check asked for.
    struct Made {
        CString oldPassword;
        CString cipher;
        CString newPassword;
        bool compress = false;
        bool verify = false;
    };

    // upgraded points at the flag the format check reads once the upgrade ends; result is what
    // execute leaves there after work has run.
    TestStorageUpgrade(std::shared_ptr<Device> device, const CString& profile, bool* upgraded, bool result,
                       std::function<void(TestStorageUpgrade&)> work)
        : AbstractOperation(std::move(device), profile, 0), upgraded(upgraded), result(result), work(std::move(work)) {}

    // The flag is cleared first, so if work throws (as checkAborted does once aborted) the check
    // sees false rather than a value left over from an earlier run.
    void execute() override {
        *upgraded = false;
        if (work) work(*this);
        *upgraded = result;
    }
    int getOperationType() override { return OperationUpgradeStorage; }

    // Owned by the format check; written twice by execute: false before work and result after it.
    bool* upgraded;
    bool result;
    // Optional hook run inside execute. Tests use it to abort from within the conversion or to
    // hold the conversion running.
    std::function<void(TestStorageUpgrade&)> work;
};

class StorageChecksTest : public StoreRestoreFixture {
protected:
    // The maker is set globally, and the lambda from installUpgrade captures this. Clearing it
    // here keeps a later test from calling into a destroyed fixture or getting this test's double.
    void TearDown() override {
        backup::setStorageUpgradeMaker(nullptr);
        StoreRestoreFixture::TearDown();
    }

    // Installs the upgrade double; every upgrade made is counted and its
    // arguments kept.
    void installUpgrade(bool result, std::function<void(TestStorageUpgrade&)> work = {}) {
        // Each call appends the received arguments to made before building the double, so
        // made.size() counts upgrades and made[0] holds the first one's arguments. result and work
        // are copied into the lambda.
        backup::setStorageUpgradeMaker([this, result, work](std::shared_ptr<Device> on, const CString& user,
                                                            const CString& oldPassword, const CString& cipher,
                                                            const CString& newPassword, bool compress, bool verify,
                                                            bool* upgraded) {
            made.push_back({oldPassword, cipher, newPassword, compress, verify});
            return std::make_unique<TestStorageUpgrade>(std::move(on), user, upgraded, result, work);
        });
    }

    // A folder whose storage is in the old format.
    void useOldFormatFolder(const std::string& name) {
        useFolder(name);
        // The index.xml file under the storage folder is what makes this storage old-format here.
        // Its empty item list is also what the real upgrade converts in the last FormatCheck row.
        tree.write(name + "/Brimvel.Storage/index.xml", "<items/>");
    }

    static void setPassword(const CString& password) {
        // Stored per user in settings. The format check passes it to the upgrade as both the old
        // and the new password, and ChangePasswordOperation takes its new password from it.
        settings::set<CString>(settings::keys::Password, password, u"alice");
    }

    // The operation must end "ok" even when it rejects the password. The verdict comes back only
    // through credentialsCheckResult: 0 when the password is accepted or there is nothing to check
    // it against, and 2 when it is refused.
    int checkCredentials(const CString& password) {
        CheckStorageCredentialsOperation operation(device, u"alice", password);
        EXPECT_EQ(outcome(operation), "ok");
        return credentialsCheckResult.load();
    }

    bool changePassword() {
        // The tests set the wanted password with setPassword beforehand. The one passed here is
        // not what the storage ends up accepting.
        ChangePasswordOperation operation(device, u"alice", u"ignored");
        EXPECT_EQ(outcome(operation), "ok");
        return passwordChanged.load();
    }

    void erasePasswordRecord(Device& on) {
        // The no-op deleter wraps the borrowed Device in a shared_ptr only for the path lookup, so
        // the fixture's own device is not freed when this temporary goes away.
        Index::FileStorageIndex index(
            StorageInfoOperation::getIndexFilePath(std::shared_ptr<Device>(&on, [](Device*) {}), u"alice"), 1);
        index.erase(index.find(settings::kPasswordRecordName));
    }

    // Whether the local cache copy's password record takes the password.
    bool cacheAccepts(const CString& password) {
        // Reads the local cache copy, not the target, so the tests can check that a password
        // change also reached or spared the cache.
        StorageInfoOperation loader(localCache, u"alice");
        std::unique_ptr<BackupStorageInfo> view(loader.loadIndex(true));
        if (!view) return false;
        const std::unique_ptr<PasswordCheckItem> check(
            view->getIndex()->find(settings::kPasswordRecordName).createItemAs<PasswordCheckItem>(view.get()));
        // False when no index loads, when there is no password record (createItemAs gives null),
        // or when the record rejects the password.
        return check && check->IsValidPassword(password);
    }

    std::vector<TestStorageUpgrade::Made> made;
    testsupport::ScriptedMessageBoxService boxes;
    RecordingSink sink;
};

TEST_F(StorageChecksTest, AReadOnlyDiscDriveEndsTheBackupPackBeforeTheBackup) {
    // One medium is added and inserted. Both passes use the same disc, and only writableMediaTypes
    // changes between them.
    auto disc = std::make_shared<testsupport::TestMultiDiscDevice>(tree.at("drive"));
    disc->insert(disc->addMedium({}));
    for (bool canWrite : {true, false}) {
        SCOPED_TRACE(canWrite);
        // Cleared only on the second pass. After that no medium type is writable, so the first
        // member fails with ErrReadOnlyDrive and the backup member never sets backedUp.
        if (!canWrite) disc->writableMediaTypes.clear();
        bool backedUp = false;
        OperationsPack pack(disc, u"alice", 0,
                            {new CheckTargetIsWritableOperation(disc, u"alice"),
                             new CheckStorageFormatOperation(disc, u"alice", u"MsgUpdateFromOldVersionFormatPrompt"),
                             new TestOperation([&](TestOperation&) { backedUp = true; }, OperationBackup)});
        // The pack reports the type of its backup member, not the type of the check that runs
        // first.
        EXPECT_EQ(pack.getOperationType(), OperationBackup);
        EXPECT_EQ(outcome(pack), canWrite ? "ok" : text(u"ErrReadOnlyDrive"));
        EXPECT_EQ(backedUp, canWrite);
    }
}

TEST_F(StorageChecksTest, APackHandsItsRunToEveryMemberAndAbortsThemAll) {
    auto report = std::make_shared<BackupReport>();
    std::vector<TestOperation*> members;
    std::vector<std::string> seen;
    // Each member records, while it executes, the silent level, sink and report it holds. Both
    // entries reading "1 sink report" show the pack copied all three onto every member before
    // running it.
    const auto record = [&](TestOperation& member) {
        seen.push_back(std::to_string(member.silent) + (member.sink == &sink ? " sink" : " -") +
                       (member.report == report ? " report" : " -"));
    };
    for (int i = 0; i < 2; ++i) members.push_back(new TestOperation(record, OperationStoredItemsList));
    OperationsPack pack(nullptr, u"alice", 0, {members[0], members[1]});
    pack.sink = &sink;
    pack.silent = 1;
    pack.report = report;
    EXPECT_EQ(outcome(pack), "ok");
    EXPECT_EQ(seen, (std::vector<std::string>{"1 sink report", "1 sink report"}));
    pack.abort();
    EXPECT_TRUE(members[0]->isAborted());
    EXPECT_TRUE(members[1]->isAborted());
    // The pack's result is false after it has been aborted.
    EXPECT_EQ(std::any_cast<bool>(pack.getResult()), false);
}

// Both non-null members are counted as destroyed, including last, which comes after the null. The
// failed pack deletes every member it was given, not only those placed before the null.
TEST_F(StorageChecksTest, ANullMemberIsRefusedAndTheOthersAreDeleted) {
    std::atomic<int> destroyed{0};
    auto* first = new TestOperation();
    auto* last = new TestOperation();
    first->destroyed = last->destroyed = &destroyed;
    try {
        OperationsPack pack(nullptr, u"alice", 0, {first, nullptr, last});
        FAIL() << "a pack with a null member was built";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Null pointer in 'push_back()'");
    }
    EXPECT_EQ(destroyed.load(), 2);
}

// answer is the button scripted for the one expected question. installed picks between the double
// and the real upgrade, converts is the double's result, and upgrades is how many times the double
// was made.
TEST_F(StorageChecksTest, FormatCheck) {
    struct Row {
        const char* name;
        bool oldFormat;
        int silent;
        int answer;  // 1 OK, 2 Cancel; 0 no question expected
        bool installed;
        bool converts;
        std::string outcome;
        size_t upgrades;
    };
    // Passed as text exactly as the operation reports it, misspelling included, because outcome
    // compares strings.
    const std::string failed = "Error occured during format conversion";
    const std::vector<Row> rows = {
        {"current format", false, 0, 0, true, true, "ok", 0},
        {"old format, agreed", true, 0, 1, true, true, "ok", 1},
        {"old format, declined", true, 0, 2, true, true, "aborted", 0},
        {"old format, silent", true, 1, 0, true, true, "ok", 1},
        {"conversion failed", true, 1, 0, true, false, failed, 1},
        // The storage upgrade itself converts the empty old index.
        {"the real upgrade", true, 1, 0, false, true, "ok", 0},
    };
    ScopedBoxService scope(boxes);
    setPassword(u"secret");
    // With encryption on, the upgrade is expected to get the AES cipher (checked below).
    settings::set<bool>(settings::keys::UseEncryption, true, u"alice");
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh folder per row, so a storage converted or written in one row is not seen by the
        // next.
        const std::string name = "format" + std::to_string(++n);
        if (row.oldFormat)
            useOldFormatFolder(name);
        else
            useFolder(name), writeStorage(*folder);
        made.clear();
        // Cleared every row, so a row with installed false runs the real upgrade. The real upgrade
        // adds nothing to made, which is why the last row expects 0.
        backup::setStorageUpgradeMaker(nullptr);
        if (row.installed) installUpgrade(row.converts);
        // boxes.shown() accumulates across rows, so only boxes added after this count are checked.
        const size_t before = boxes.shown().size();
        if (row.answer) boxes.answer(row.answer);
        CheckStorageFormatOperation check(device, u"alice", u"MsgDetectedOldFormatStorage");
        check.sink = &sink;
        check.silent = row.silent;
        EXPECT_EQ(outcome(check), row.outcome);
        const auto shown = boxes.shown();
        // Exactly one question when an answer is scripted. The current-format row and the silent
        // rows ask none.
        ASSERT_EQ(shown.size() - before, row.answer ? 1u : 0u);
        if (row.answer) {
            EXPECT_EQ(shown.back().key, u"MsgDetectedOldFormatStorage");
        }
        ASSERT_EQ(made.size(), row.upgrades);
        if (row.upgrades) {
            // The settings password is handed over unchanged as old and new. verify is on,
            // compress off.
            EXPECT_EQ(made[0].oldPassword, u"secret");
            EXPECT_EQ(made[0].newPassword, u"secret");
            EXPECT_EQ(made[0].cipher, u"AES");
            EXPECT_TRUE(made[0].verify);
            EXPECT_FALSE(made[0].compress);
        }
    }
}

TEST_F(StorageChecksTest, AbortingTheFormatCheckStopsTheRunningConversion) {
    useOldFormatFolder("old");
    CheckStorageFormatOperation check(device, u"alice", u"MsgDetectedOldFormatStorage");
    check.silent = 1;
    installUpgrade(true, [&](TestStorageUpgrade& upgrade) {
        // Called from inside the conversion, so checkAborted right after finds the abort already
        // passed down to the running upgrade and throws.
        check.abort();  // as the UI thread would while the conversion runs
        upgrade.checkAborted();
    });
    EXPECT_EQ(outcome(check), "aborted");
}

class FormatCheckConcurrency : public StorageChecksTest {};

// The UI thread aborts while the conversion runs on the worker.
TEST_F(FormatCheckConcurrency, AbortFromAnotherThreadReachesTheConversion) {
    useOldFormatFolder("old");
    CheckStorageFormatOperation check(device, u"alice", u"MsgDetectedOldFormatStorage");
    check.silent = 1;
    std::atomic<bool> converting{false};
    installUpgrade(true, [&](TestStorageUpgrade& upgrade) {
        converting.store(true);
        // The only way out of this loop is checkAborted throwing. If check.abort() did not reach
        // the upgrade, the worker would never end and join would hang.
        while (true) {
            upgrade.checkAborted();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // Runs the check on its own thread. The main thread waits for converting before aborting, so
    // the abort arrives while the conversion is running.
    std::thread worker([&] { EXPECT_EQ(outcome(check), "aborted"); });
    while (!converting.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    check.abort();
    worker.join();
}

TEST_F(StorageChecksTest, CredentialsCheck) {
    setPassword(u"secret");
    // 0 with no storage at all: there is nothing to refuse the password.
    EXPECT_EQ(checkCredentials(u"anything"), 0);  // no storage yet
    ASSERT_EQ(store({fileItem("a", "alpha")}), "ok");
    EXPECT_EQ(checkCredentials(u"secret"), 0);
    EXPECT_EQ(checkCredentials(u"wrong"), 2);
    erasePasswordRecord(*folder);
    // With the password record erased, even a wrong password gets 0.
    EXPECT_EQ(checkCredentials(u"wrong"), 0);
    EXPECT_EQ(CheckStorageCredentialsOperation(device, u"alice", {}).getOperationType(), 11);
}

TEST_F(StorageChecksTest, AStorageThatCannotBeReadAcceptsNoPassword) {
    setPassword(u"secret");
    ASSERT_EQ(store({fileItem("a", "alpha")}), "ok");
    {
        std::ofstream damaged(StorageInfoOperation::getIndexFilePath(folder, u"alice").toUtf8(),
                              std::ios::binary | std::ios::trunc);
        damaged << "not an index";
    }
    CheckStorageCredentialsOperation operation(device, u"alice", u"secret");
    // The check throws, yet it still records kCredentialsUnreadable, so a caller that reads the
    // result after the exception does not get 0 (accepted).
    EXPECT_ANY_THROW(operation.execute());
    EXPECT_EQ(credentialsCheckResult.load(), kCredentialsUnreadable);
}

TEST_F(StorageChecksTest, ChangePasswordRewritesTheRecordOnTheTargetAndInTheCache) {
    setPassword(u"one");
    ASSERT_EQ(store({fileItem("a", "alpha")}), "ok");
    setPassword(u"two");
    EXPECT_TRUE(changePassword());
    EXPECT_EQ(checkCredentials(u"two"), 0);
    EXPECT_EQ(checkCredentials(u"one"), 2);
    // The change also rewrote the record in the local cache copy, not only on the target.
    EXPECT_TRUE(cacheAccepts(u"two"));

    // A storage without a record gets one.
    erasePasswordRecord(*folder);
    setPassword(u"three");
    EXPECT_TRUE(changePassword());
    EXPECT_EQ(checkCredentials(u"two"), 2);
    EXPECT_EQ(checkCredentials(u"three"), 0);
}

TEST_F(StorageChecksTest, ChangePasswordWithTheTargetAwayFails) {
    setPassword(u"one");
    ASSERT_EQ(store({fileItem("a", "alpha")}), "ok");
    ASSERT_TRUE(cacheAccepts(u"one"));
    const std::string index = indexBytes();
    setPassword(u"two");
    // While set, the target cannot be reached. The change returns false, and the cache record and
    // the target's index bytes stay as they were. It is set back to 0 before those checks.
    device->absentOpens = 100;
    EXPECT_FALSE(changePassword());
    device->absentOpens = 0;
    EXPECT_TRUE(cacheAccepts(u"one"));
    EXPECT_EQ(indexBytes(), index);
}

TEST_F(StorageChecksTest, DeleteStorageTakesOnlyThatUsersStorage) {
    // The empty user name is the shared profile's storage, which "Default User" deletes below.
    for (const CString& user : {CString(u"alice"), CString(u"bob"), CString()}) {
        TestStoreRun run(device, {fileItem("a", "alpha")}, false, false, u"AES", u"pw", user);
        ASSERT_EQ(outcome(run), "ok");
    }
    DeleteStorageOperation alice(device, u"alice");
    EXPECT_EQ(outcome(alice), "ok");
    EXPECT_FALSE(folder->hasUserStorage(u"alice"));
    EXPECT_TRUE(folder->hasUserStorage(u"bob"));
    EXPECT_TRUE(folder->hasUserStorage(u""));

    // The shared profile's storage is the root; the other users stay.
    DeleteStorageOperation shared(device, u"Default User");
    EXPECT_EQ(outcome(shared), "ok");
    EXPECT_FALSE(folder->hasUserStorage(u""));
    EXPECT_TRUE(folder->hasUserStorage(u"bob"));
    // bob's one stored file is still there after both deletions.
    EXPECT_EQ(names(*folder, {FilesFolder, u"bob"}).size(), 1u);
}

TEST_F(StorageChecksTest, DeleteStorageWithoutAMediumFailsAndDeletesNothing) {
    // No medium is added or inserted, so there is nothing to delete from.
    auto disc = std::make_shared<testsupport::TestMultiDiscDevice>(tree.at("drive"));
    DeleteStorageOperation operation(disc, u"alice");
    EXPECT_EQ(outcome(operation), "The storage could not be deleted.");
    EXPECT_EQ(operation.getOperationType(), 15);
}

}  // namespace
