// Finding and loading the current index of a storage on the three kinds of
// device, the multi-disc dialogue, the local cache fallback and the cache of
// the target's loader.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "StorageTestFixture.h"
#include "operations/OperationQueue.h"
#include "operations/OperationType.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "shared/BackupErrors.h"
#include "shared/EasyException.h"
#include "shared/TempFiles.h"
#include "shared/TextEncodings.h"
#include "support/ScriptedMessageBoxService.h"

namespace {

namespace fs = std::filesystem;
using optest::RecordingSink;
using optest::StorageTestFixture;
using optest::TestOperation;
using testsupport::TestFolderDevice;
using testsupport::TestMultiDiscDevice;
using testsupport::TestRemoteDevice;

// Only the names matter here. The other two fields are left as 0 and empty.
std::vector<StoredFileEntry> entries(std::initializer_list<const char16_t*> names) {
    std::vector<StoredFileEntry> list;
    for (const char16_t* name : names) list.push_back({name, 0, {}});
    return list;
}

// Only names with the exact prefix "index_" and suffix ".dat" count, case included. An empty or
// non-numeric number reads as 0. Ties keep the earlier name ("index_07" before "index_7"). With no
// match the result is -1 and name stays unchanged.
TEST(FindNewestIndexFile, NumbersNamesAndCase) {
    struct Case {
        const char* what;
        std::vector<StoredFileEntry> list;
        int64_t number;
        const char16_t* name;
    };
    const Case cases[] = {
        {"highest number", entries({u"index_1.dat", u"index_12.dat", u"index_3.dat"}), 12, u"index_12.dat"},
        {"case-sensitive prefix and suffix", entries({u"Index_5.dat", u"index_5.DAT", u"index_2.dat"}), 2,
         u"index_2.dat"},
        {"empty number", entries({u"index_.dat"}), 0, u"index_.dat"},
        {"not a number reads as 0", entries({u"index_abc.dat"}), 0, u"index_abc.dat"},
        {"a number beats a non-number", entries({u"index_abc.dat", u"index_1.dat"}), 1, u"index_1.dat"},
        {"first of two equal numbers", entries({u"index_07.dat", u"index_7.dat"}), 7, u"index_07.dat"},
        {"other files", entries({u"index.dat", u"index_4.dat.tmp", u"notes.txt"}), -1, u"unchanged"},
        {"empty folder", entries({}), -1, u"unchanged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Preset, so the two no-match cases can show that name was not touched.
        CString name = u"unchanged";
        EXPECT_EQ(StorageInfoOperation::findNewestIndexFile(c.list, name), c.number);
        EXPECT_EQ(name, c.name);
    }
}

class StorageInfoLoad : public StorageTestFixture {
protected:
    static int tempIndexCopies() {
        int count = 0;
        // Made first: directory_iterator throws on a missing directory.
        Util::EnsureAppTempFolder();
        for (const auto& entry : fs::directory_iterator((getTempFolder() + u"brimvel").toUtf8()))
            count += entry.path().filename().string().rfind("BVi", 0) == 0;
        return count;
    }
};

// The junk index_9.dat is never opened: a local folder with index_1.dat loads that file, not the
// highest number.
TEST_F(StorageInfoLoad, LocalFolderOpensIndexOneInPlace) {
    auto device = std::make_shared<TestFolderDevice>(tree.at("target"));
    const CString guid = writeStorage(*device);
    // A higher-numbered file that is no index at all: opening it would fail.
    tree.write("target/Brimvel.Storage/users/" + encodeFileName(u"alice").toUtf8() + "/index/index_9.dat", "junk");
    StorageInfoOperation loader(device, u"alice");
    std::unique_ptr<BackupStorageInfo> info(loader.loadIndex(true));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->getMetaData().setGuid, guid);
    EXPECT_EQ(loader.lastLoadState(), StorageInfoOperation::LoadState::Loaded);
}

TEST_F(StorageInfoLoad, LocalFolderWithoutIndexOneOpensTheNewest) {
    // Saved through a device without local paths, then reached as a folder.
    auto device = std::make_shared<TestFolderDevice>(tree.at("target"));
    // Only index_4.dat exists, so the loader falls back to the newest. It neither renames nor
    // copies it; the folder still lists index_4.dat alone.
    const CString guid = writeStorage(*device, u"index_4.dat");
    StorageInfoOperation loader(device, u"alice");
    std::unique_ptr<BackupStorageInfo> info(loader.loadIndex(false));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->getMetaData().setGuid, guid);
    EXPECT_EQ(names(*device, {IndexFolder, u"alice"}), std::vector<CString>{u"index_4.dat"});
}

// A writable load leaves the file's mode (0644) and bytes as they were. Only commitStorageInfo
// rewrites the file, and the rewrite has mode 0600.
TEST_F(StorageInfoLoad, WritableLocalLoadLeavesTheIndexAloneAndItsSaveHasNoWorldAccess) {
    auto device = std::make_shared<TestFolderDevice>(tree.at("target"));
    writeStorage(*device);
    const CString path = StorageInfoOperation::getIndexFilePath(device, u"alice");
    ASSERT_EQ(chmod(path.toUtf8().c_str(), 0644), 0);
    const std::string before = fileBytes(path);
    StorageInfoOperation loader(device, u"alice");
    std::unique_ptr<BackupStorageInfo> info(loader.loadIndex(false));
    ASSERT_TRUE(info);
    struct stat st {};
    ASSERT_EQ(stat(path.toUtf8().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(fileBytes(path), before);

    ASSERT_TRUE(loader.commitStorageInfo(info.get(), false));
    ASSERT_EQ(stat(path.toUtf8().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(StorageInfoLoad, NothingToLoadAndTheMediumAway) {
    auto folder = std::make_shared<TestFolderDevice>(tree.at("target"));
    StorageInfoOperation noUser(folder, u"alice");
    // No user folder and an empty user folder both give NoStorage. An unreachable remote gives
    // MediumAbsent instead.
    EXPECT_EQ(noUser.loadIndex(true), nullptr);
    EXPECT_EQ(noUser.lastLoadState(), StorageInfoOperation::LoadState::NoStorage);

    folder->createUserStorage(u"alice");
    StorageInfoOperation emptyFolder(folder, u"alice");
    EXPECT_EQ(emptyFolder.loadIndex(true), nullptr);
    EXPECT_EQ(emptyFolder.lastLoadState(), StorageInfoOperation::LoadState::NoStorage);

    auto remote = std::make_shared<TestRemoteDevice>();
    writeRemoteStorage(*remote);
    remote->reachable = false;
    StorageInfoOperation away(remote, u"alice");
    EXPECT_EQ(away.loadIndex(true), nullptr);
    EXPECT_EQ(away.lastLoadState(), StorageInfoOperation::LoadState::MediumAbsent);
}

TEST_F(StorageInfoLoad, RemoteIndexIsReadThroughATemporaryCopy) {
    auto remote = std::make_shared<TestRemoteDevice>();
    const CString guid = writeRemoteStorage(*remote, u"index_3.dat");
    // The count before the load, so copies left by other tests do not matter.
    const int before = tempIndexCopies();
    {
        StorageInfoOperation loader(remote, u"alice");
        std::unique_ptr<BackupStorageInfo> info(loader.loadIndex(true));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->getMetaData().setGuid, guid);
        EXPECT_EQ(tempIndexCopies(), before + 1);
    }
    // The temporary copy lives only as long as the loader and is gone once it is destroyed.
    EXPECT_EQ(tempIndexCopies(), before);

    // A copy that fails leaves no temporary file behind.
    remote->open(nullptr);
    remote->deleteFile(u"index_3.dat", {IndexFolder, u"alice"});
    // An empty file under the index name makes the copy fail. The load throws and still leaves no
    // temporary copy.
    storeBytes(*remote, u"index_3.dat", "");
    StorageInfoOperation failing(remote, u"alice");
    remote->reachable = true;
    EXPECT_ANY_THROW(std::unique_ptr<BackupStorageInfo>(failing.loadIndex(true)));
    EXPECT_EQ(tempIndexCopies(), before);
}

TEST_F(StorageInfoLoad, OpenStorageFallsBackToTheCacheWhileTheTargetIsAway) {
    auto remote = std::make_shared<TestRemoteDevice>();
    writeRemoteStorage(*remote);
    const CString cacheGuid = writeStorage(*localCache);
    remote->reachable = false;

    TestOperation withCache({}, OperationRestore, remote, u"alice");
    // With the cache allowed, an unreachable remote gives the local cache copy (its GUID). Without
    // it, openStorage throws the message checked below.
    withCache.openStorage(true, true);
    ASSERT_TRUE(withCache.loadedStorageInfo());
    EXPECT_EQ(withCache.loadedStorageInfo()->getMetaData().setGuid, cacheGuid);

    TestOperation withoutCache({}, OperationRestore, remote, u"alice");
    try {
        withoutCache.openStorage(false, true);
        FAIL() << "no storage expected";
    } catch (const CEasyException& error) {
        EXPECT_EQ(error.GetText(true),
                  u"The backup storage could not be opened. Check that the backup target is available.");
    }
}

class MultiDiscLoad : public StorageInfoLoad {
protected:
    void SetUp() override {
        StorageInfoLoad::SetUp();
        disc = std::make_shared<TestMultiDiscDevice>(tree.at("drive"));
        disc->insert(disc->addMedium({}));
        guid = writeStorage(*disc);
        // A later disc of the set was written since: this one is outdated.
        settings::set<int>(settings::keys::LastIndexId, 5, settings::kCurrentUserProfile);
    }

    // The cache holds the same set, one generation further.
    void writeCacheCopy() {
        localCache->open(nullptr);
        localCache->createUserStorage(u"alice");
        fs::copy_file(disc->getPath({IndexFolder, u"alice"}, u"index_1.dat").toUtf8(),
                      localCache->getPath({IndexFolder, u"alice"}, u"index_1.dat").toUtf8());
        BackupStorageInfo view(
            std::make_unique<Index::FileStorageIndex>(localCache->getPath({IndexFolder, u"alice"}, u"index_1.dat"), 1));
        // Writing the copied index again is what gives the cache indexId 2, against the disc's 1.
        view.writeIndex(*view.getIndex());
    }

    std::vector<CString> keysShown() const {
        std::vector<CString> keys;
        for (const platform::MessageBoxRequest& box : boxes.shown()) keys.push_back(box.key);
        return keys;
    }

    std::shared_ptr<TestMultiDiscDevice> disc;
    CString guid;
    RecordingSink sink;
    testsupport::ScriptedMessageBoxService boxes;
    optest::ScopedBoxService installed{boxes};
};

// A read-only open takes the newer cache copy of the same set without asking (no boxes).
TEST_F(MultiDiscLoad, ReadOnlyUsesTheCacheOfTheSameSetWithoutAsking) {
    writeCacheCopy();
    TestOperation operation({}, OperationRestore, disc, u"alice");
    operation.sink = &sink;
    operation.openStorage(false, true);
    ASSERT_TRUE(operation.loadedStorageInfo());
    EXPECT_EQ(operation.loadedStorageInfo()->getMetaData().indexId, 2u);
    EXPECT_TRUE(boxes.shown().empty());
}

// OK to MsgUseOldStorageAnyway loads the disc (indexId 1). Two Cancels, the second to
// MsgInsertLatestBackupMedia, make openStorage throw. With the cache allowed, the same two Cancels
// end on the cache copy (indexId 2).
TEST_F(MultiDiscLoad, OutdatedDiscIsUsedOnlyWhenTheUserSaysSo) {
    writeCacheCopy();
    {
        boxes.answer(IDOK);
        TestOperation operation({}, OperationBackup, disc, u"alice");
        operation.sink = &sink;
        operation.openStorage(false, false);
        ASSERT_TRUE(operation.loadedStorageInfo());
        EXPECT_EQ(operation.loadedStorageInfo()->getMetaData().indexId, 1u);
        EXPECT_EQ(keysShown(), std::vector<CString>{u"MsgUseOldStorageAnyway"});
    }
    disc->insert(0);
    boxes.answer(IDCANCEL);
    boxes.answer(IDCANCEL);
    TestOperation refused({}, OperationBackup, disc, u"alice");
    refused.sink = &sink;
    EXPECT_THROW(refused.openStorage(false, false), CEasyException);
    EXPECT_EQ(keysShown(), (std::vector<CString>{u"MsgUseOldStorageAnyway", u"MsgUseOldStorageAnyway",
                                                 u"MsgInsertLatestBackupMedia"}));

    disc->insert(0);
    boxes.answer(IDCANCEL);
    boxes.answer(IDCANCEL);
    TestOperation fallback({}, OperationBackup, disc, u"alice");
    fallback.sink = &sink;
    fallback.openStorage(true, false);
    ASSERT_TRUE(fallback.loadedStorageInfo());
    EXPECT_EQ(fallback.loadedStorageInfo()->getMetaData().indexId, 2u);
}

TEST_F(MultiDiscLoad, WritableLoadOfADiscWorksOnACopy) {
    // Set to 1 so the disc is not outdated and no question is asked.
    settings::set<int>(settings::keys::LastIndexId, 1, settings::kCurrentUserProfile);
    const int before = tempIndexCopies();
    StorageInfoOperation loader(disc, u"alice");
    std::unique_ptr<BackupStorageInfo> info(loader.loadIndex(false));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->getMetaData().setGuid, guid);
    // A writable load of a disc index goes through one temporary copy.
    EXPECT_EQ(tempIndexCopies(), before + 1);
}

class StorageInfoCache : public StorageInfoLoad {};

// Given an empty device, GetCached fills it with the service's target. The second call is served
// from the cache, so the query count stays 1, and GetCurrent returns that same loader.
TEST_F(StorageInfoCache, CachedLoaderOfTheTarget) {
    auto folder = std::make_shared<TestFolderDevice>(tree.at("target"));
    services.target = folder;
    const CString guid = writeStorage(*folder);
    std::shared_ptr<Device> device;
    {
        CachedStorageInfo cached = StorageInfoOperation::GetCached(device, u"alice", nullptr, false);
        EXPECT_EQ(device, services.target);
        ASSERT_TRUE(cached);
        EXPECT_EQ(cached->getStorageInfo()->getMetaData().setGuid, guid);
    }
    CachedStorageInfo again = StorageInfoOperation::GetCached(device, u"alice", nullptr, false);
    EXPECT_EQ(services.queries, 1);
    EXPECT_EQ(StorageInfoOperation::GetCurrent().get(), again.get());
}

TEST_F(StorageInfoCache, TargetWithoutUserFolderGivesABlankLoader) {
    services.target = std::make_shared<TestFolderDevice>(tree.at("target"));
    std::shared_ptr<Device> device;
    CachedStorageInfo cached = StorageInfoOperation::GetCached(device, u"alice", nullptr, false);
    ASSERT_TRUE(cached);
    BackupStorageInfo* info = cached->getStorageInfo();
    ASSERT_TRUE(info);
    // No user folder on the target still gives a loader, but one with no index and no items.
    EXPECT_EQ(info->getIndex(), nullptr);
    EXPECT_TRUE(info->getItems().empty());
}

TEST_F(StorageInfoCache, TargetAwayGivesTheLocalCacheCopy) {
    auto remote = std::make_shared<TestRemoteDevice>();
    writeRemoteStorage(*remote);
    remote->reachable = false;
    const CString cacheGuid = writeStorage(*localCache);
    std::shared_ptr<Device> device = remote;
    CachedStorageInfo cached = StorageInfoOperation::GetCached(device, u"alice", nullptr, false);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->getStorageInfo()->getMetaData().setGuid, cacheGuid);
    // A device passed in is used as given, so the target is not queried at all.
    EXPECT_EQ(services.queries, 0);
}

TEST_F(StorageInfoCache, MediaErrorOfTheQueryBecomesAnException) {
    services.target = std::make_shared<TestFolderDevice>(tree.at("target"));
    services.onQuery = [] { throw CriticalMediaError(u"the disk is unreadable"); };
    std::shared_ptr<Device> device;
    try {
        // A CriticalMediaError from the query becomes a CEasyException carrying its text. Any
        // other exception gives a blank loader instead.
        StorageInfoOperation::GetCached(device, u"alice", nullptr, false);
        FAIL() << "an exception expected";
    } catch (const CEasyException& error) {
        EXPECT_EQ(error.GetText(true), u"the disk is unreadable");
    }
    // Any other failure leaves a blank loader.
    services.onQuery = [] { throw std::runtime_error("odd"); };
    CachedStorageInfo blank = StorageInfoOperation::GetCached(device, u"alice", nullptr, false);
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->getStorageInfo()->getIndex(), nullptr);
}

TEST_F(StorageInfoCache, SkipsWhileRealWorkIsPending) {
    auto folder = std::make_shared<TestFolderDevice>(tree.at("target"));
    services.target = folder;
    writeStorage(*folder);
    std::shared_ptr<Device> device;
    // The worker is not started, so what is queued stays pending.
    queueOperation(new TestOperation({}, OperationScan));
    queueOperation(new TestOperation({}, OperationBackupSizeScan));
    EXPECT_FALSE(nonScanOperationPending());
    // Scan and size-scan operations do not count as pending work. With the last argument true, a
    // backup pending makes GetCached return empty before it queries, which is why the query count
    // stays 1.
    EXPECT_TRUE(StorageInfoOperation::GetCached(device, u"alice", nullptr, true));
    // Dropped so the second call is not simply served from the cache.
    StorageInfoOperation::DropCached();
    queueOperation(new TestOperation({}, OperationBackup));
    EXPECT_TRUE(nonScanOperationPending());
    EXPECT_FALSE(StorageInfoOperation::GetCached(device, u"alice", nullptr, true));
    EXPECT_EQ(services.queries, 1);
    // Empties the queue, so the pending backup does not reach later tests.
    clearOperationQueue(false);
    EXPECT_FALSE(nonScanOperationPending());
}

}  // namespace
