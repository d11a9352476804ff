// Writing the storage information back: in place on a local folder, as the
// next numbered index on devices that cannot rewrite it, and the local cache
// copy.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "StorageTestFixture.h"
#include "operations/OperationType.h"
#include "shared/BackupErrors.h"

namespace {

using optest::StorageTestFixture;
using optest::TestOperation;
using testsupport::TestFolderDevice;
using testsupport::TestMultiDiscDevice;
using testsupport::TestRemoteDevice;

// Each test builds its device in the fixture's tree and saves alice's storage through one of two
// routes: an operation's saveStorageInfo, or a StorageInfoOperation's commitStorageInfo called
// directly.
class StorageInfoSave : public StorageTestFixture {
protected:
    // An operation that loads alice's storage writable and saves it.
    static bool loadAndSave(const std::shared_ptr<Device>& device) {
        TestOperation operation({}, OperationDelete, device, u"alice");
        operation.openStorage(false, false);
        // The result is whatever saveStorageInfo answers. NothingToSave shows it is false when no
        // storage was ever loaded.
        return operation.saveStorageInfo();
    }

    // Answers 0 when stat fails, so a missing file reads as inode 0.
    static ino_t inodeOf(const CString& path) {
        struct stat st {};
        return stat(path.toUtf8().c_str(), &st) == 0 ? st.st_ino : 0;
    }

    // The GUID and index id of the loaded set come back through the two reference arguments. The
    // device is handed back as it was given.
    std::shared_ptr<Device> loadedGuid(const std::shared_ptr<Device>& device, CString& guid, DWORD& indexId) {
        TestOperation operation({}, OperationRestore, device, u"alice");
        operation.openStorage(false, true);
        guid = operation.loadedStorageInfo()->getMetaData().setGuid;
        indexId = operation.loadedStorageInfo()->getMetaData().indexId;
        return device;
    }
};

TEST_F(StorageInfoSave, LocalFolderReplacesIndexOneWholeAndCopiesItToTheCache) {
    auto folder = std::make_shared<TestFolderDevice>(tree.at("target"));
    const CString guid = writeStorage(*folder);
    const CString target = StorageInfoOperation::getIndexFilePath(folder, u"alice");
    // Taken before the save, so the check below can tell whether a new file replaced the old one.
    const ino_t inode = inodeOf(target);

    ASSERT_TRUE(loadAndSave(folder));
    EXPECT_EQ(names(*folder, {IndexFolder, u"alice"}), std::vector<CString>{u"index_1.dat"});
    // A new file took the name: the old one was never written in place.
    EXPECT_NE(inodeOf(target), inode);
    const CString cache = StorageInfoOperation::getIndexFilePath(localCache, u"alice");
    EXPECT_EQ(fileBytes(cache), fileBytes(target));

    // A cache copy of another set is replaced by the same file copy.
    std::filesystem::remove(cache.toUtf8());
    // The cache first holds a different set, so a save that merged into it rather than replacing
    // it would show up as a wrong GUID.
    ASSERT_NE(writeStorage(*localCache), guid);
    ASSERT_TRUE(loadAndSave(folder));
    EXPECT_EQ(fileBytes(cache), fileBytes(target));
    CString cachedGuid;
    DWORD cachedIndex = 0;
    loadedGuid(localCache, cachedGuid, cachedIndex);
    EXPECT_EQ(cachedGuid, guid);
    // writeStorage writes the set with index id 1, and each of the two saves advances it. Worked
    // through: 1, then 2, then 3, which the cache copy now carries.
    EXPECT_EQ(cachedIndex, 3u);
}

TEST_F(StorageInfoSave, NewStorageOnALocalFolderGetsIndexOne) {
    auto folder = std::make_shared<TestFolderDevice>(tree.at("target"));
    folder->open(nullptr);
    folder->createUserStorage(u"alice");
    CString written;
    {
        StorageInfoOperation saver(folder, u"alice");
        BackupStorageInfo fresh;
        ASSERT_TRUE(saver.commitStorageInfo(&fresh, false));
        written = fresh.getMetaData().setGuid;
    }
    EXPECT_EQ(names(*folder, {IndexFolder, u"alice"}), std::vector<CString>{u"index_1.dat"});
    CString guid;
    DWORD indexId = 0;
    loadedGuid(folder, guid, indexId);
    EXPECT_EQ(guid, written);
}

TEST_F(StorageInfoSave, RemoteGetsTheNextNumberAndDropsTheOldOnlyAfterwards) {
    auto remote = std::make_shared<TestRemoteDevice>();
    const CString guid = writeRemoteStorage(*remote);
    std::vector<std::vector<CString>> seenAtDelete;
    // Records the listing each time a delete starts. Seeing index_1 and index_2 together proves
    // the new index was stored before the old one was removed.
    remote->beforeDelete = [&](const CString&) { seenAtDelete.push_back(names(*remote, {IndexFolder, u"alice"})); };

    ASSERT_TRUE(loadAndSave(remote));
    // The device is opened again so the listing is read afresh.
    remote->open(nullptr);
    EXPECT_EQ(names(*remote, {IndexFolder, u"alice"}), std::vector<CString>{u"index_2.dat"});
    ASSERT_EQ(seenAtDelete.size(), 1u);
    EXPECT_EQ(seenAtDelete[0], (std::vector<CString>{u"index_1.dat", u"index_2.dat"}));
    // The cache gets the same bytes as its index_1.dat.
    EXPECT_EQ(fileBytes(StorageInfoOperation::getIndexFilePath(localCache, u"alice")),
              remote->bytesOf(u"index_2.dat", {IndexFolder, u"alice"}));
    CString loaded;
    DWORD indexId = 0;
    loadedGuid(remote, loaded, indexId);
    EXPECT_EQ(loaded, guid);
    EXPECT_EQ(indexId, 2u);
}

TEST_F(StorageInfoSave, RemoteFailureMidwayLeavesALoadableIndex) {
    auto remote = std::make_shared<TestRemoteDevice>();
    const CString guid = writeRemoteStorage(*remote);

    // The new index cannot be stored: the old one stays as it was.
    remote->storeResult = 0;
    EXPECT_FALSE(loadAndSave(remote));
    remote->storeResult = 1;
    remote->open(nullptr);
    EXPECT_EQ(names(*remote, {IndexFolder, u"alice"}), std::vector<CString>{u"index_1.dat"});

    // The connection is lost once the new index is stored.
    remote->beforeDelete = [](const CString&) { throw AbsentMediaError(u"connection lost"); };
    EXPECT_THROW(loadAndSave(remote), AbsentMediaError);
    remote->beforeDelete = nullptr;
    remote->open(nullptr);
    EXPECT_EQ(names(*remote, {IndexFolder, u"alice"}), (std::vector<CString>{u"index_1.dat", u"index_2.dat"}));
    CString loaded;
    DWORD indexId = 0;
    // With both files present, loading takes the set from index_2, which carries index id 2.
    loadedGuid(remote, loaded, indexId);
    EXPECT_EQ(loaded, guid);
    EXPECT_EQ(indexId, 2u);
}

TEST_F(StorageInfoSave, DiscSetAddsTheNextIndexUnlessThereIsNoRoom) {
    auto disc = std::make_shared<TestMultiDiscDevice>(tree.at("drive"));
    disc->insert(disc->addMedium({}));
    writeStorage(*disc);
    // Three numbered indexes already exist, so the next one stored must be index_4.dat.
    writeStorage(*disc, u"index_2.dat");
    writeStorage(*disc, u"index_3.dat");
    {
        TestOperation operation({}, OperationBackup, disc, u"alice");
        operation.openStorage(false, false);
        StorageInfoOperation saver(disc, u"alice");
        ASSERT_TRUE(saver.commitStorageInfo(operation.loadedStorageInfo(), false));
        // storedNames holds only what the commit itself stored.
        EXPECT_EQ(disc->storedNames, std::vector<CString>{u"index_4.dat"});
    }

    // This second medium is the one the test treats as having no room for another index.
    const int full = disc->addMedium({true, 1000, 10});
    disc->insert(full);
    writeStorage(*disc);
    // Cleared so that the check below sees only what the failing commit stores.
    disc->storedNames.clear();
    TestOperation operation({}, OperationBackup, disc, u"alice");
    operation.openStorage(false, false);
    const std::vector<CString> before = names(*disc, {IndexFolder, u"alice"});
    StorageInfoOperation saver(disc, u"alice");
    // With true as the second argument, a commit that finds no room fails. It stores nothing,
    // leaves the listing as it was, and puts no copy in the cache.
    EXPECT_FALSE(saver.commitStorageInfo(operation.loadedStorageInfo(), true));
    EXPECT_TRUE(disc->storedNames.empty());
    EXPECT_EQ(names(*disc, {IndexFolder, u"alice"}), before);
    EXPECT_FALSE(std::filesystem::exists(StorageInfoOperation::getIndexFilePath(localCache, u"alice").toUtf8()));
}

TEST_F(StorageInfoSave, NothingToSave) {
    auto folder = std::make_shared<TestFolderDevice>(tree.at("target"));
    TestOperation operation({}, OperationDelete, folder, u"alice");
    // No storage has been opened, so there is nothing for the operation to save.
    EXPECT_FALSE(operation.saveStorageInfo());
    StorageInfoOperation saver(folder, u"alice");
    // Committing a null storage info counts as success, yet it never creates alice's storage on
    // the folder.
    EXPECT_TRUE(saver.commitStorageInfo(nullptr, true));
    EXPECT_FALSE(folder->hasUserStorage(u"alice"));
}

}  // namespace
