// The backup size scan: every user's icon files, index files and chunks,
// the medium's size, and giving way to other work.
#include <gtest/gtest.h>

#include "StoreRestoreFixture.h"
#include "operations/OperationQueue.h"
#include "operations/ScanBackupSizeOperation.h"

namespace {

using namespace optest;

// Runs the scan silently, expects "ok" and a type number of 14, and then pulls the Sizes out of
// the std::any result; any_cast throws if the result holds another type.
class ScanBackupSizeOperationTest : public StoreRestoreFixture {
protected:
    ScanBackupSizeOperation::Sizes scan(const std::shared_ptr<Device>& on) {
        ScanBackupSizeOperation operation(on, u"alice");
        operation.silent = 1;
        EXPECT_EQ(outcome(operation), "ok");
        EXPECT_EQ(operation.getOperationType(), 14);
        return std::any_cast<ScanBackupSizeOperation::Sizes>(operation.getResult());
    }

    void storeFor(const CString& user, std::vector<PlannedItem> items) {
        TestStoreRun run(device, std::move(items), false, false, u"AES", u"pw", user);
        ASSERT_EQ(outcome(run), "ok");
    }

    // Bytes of the regular files below a user's folder.
    int64_t bytesOf(const CString& user) {
        int64_t bytes = 0;
        // The sum covers every regular file below the user's folder, at any depth.
        const fs::path root(folder->getPath({UserFolder, user}, {}).toUtf8());
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file()) bytes += static_cast<int64_t>(entry.file_size());
        return bytes;
    }
};

TEST_F(ScanBackupSizeOperationTest, TwoUsersCountTheirIconsIndexesAndChunks) {
    storeFor(u"alice", {fileItem("a", std::string(3000, 'a')), fileItem("b", "bb")});
    storeFor(u"bob", {fileItem("c", std::string(5000, 'c'))});
    // The icon file is added for bob after his store, so the scan has to find it on its own.
    std::fstream(folder->getPath({IconsFolder, u"bob"}, u"0123456789ABCDEF0123456789ABCDEF.i").toUtf8(), std::ios::out)
        << "an icon";
    // Whatever totalSpace is set to comes back as capacityBytes.
    folder->totalSpace = 123456789;
    const ScanBackupSizeOperation::Sizes sizes = scan(device);
    EXPECT_EQ(sizes.capacityBytes, 123456789);
    // Bob's folder holds more than his 5000-byte file, so the index files and the rest are counted
    // too.
    EXPECT_GT(bytesOf(u"bob"), 5000);
    EXPECT_EQ(sizes.storageBytes, bytesOf(u"alice") + bytesOf(u"bob"));
}

TEST_F(ScanBackupSizeOperationTest, AServerWithoutLimitHasNoCapacity) {
    // A remote device reports no limit, so capacity is -1 even though storage is counted.
    auto remote = std::make_shared<testsupport::TestRemoteDevice>();
    device = std::make_shared<testsupport::FaultInjectingDevice>(remote);
    services.target = device;
    ASSERT_EQ(store({fileItem("a", "alpha")}), "ok");
    const ScanBackupSizeOperation::Sizes sizes = scan(device);
    EXPECT_EQ(sizes.capacityBytes, -1);
    EXPECT_GT(sizes.storageBytes, 0);
}

TEST_F(ScanBackupSizeOperationTest, ADriveWithoutADiscHasNoSizes) {
    // With no disc in the drive, both sizes are -1.
    auto disc = std::make_shared<testsupport::TestMultiDiscDevice>(tree.at("drive"));
    const ScanBackupSizeOperation::Sizes sizes = scan(disc);
    EXPECT_EQ(sizes.storageBytes, -1);
    EXPECT_EQ(sizes.capacityBytes, -1);
}

TEST_F(ScanBackupSizeOperationTest, OtherWorkWaitingEndsTheScanWithoutAnError) {
    storeFor(u"alice", {fileItem("a", "alpha")});
    // No worker runs: the backup stays queued while the scan runs here.
    queueOperation(new TestOperation({}, 0));
    EXPECT_EQ(getCurrentOperationType(), 0);
    const ScanBackupSizeOperation::Sizes sizes = scan(device);
    // Emptying the queue lets the second scan run to the end and count the storage.
    clearOperationQueue(false);
    EXPECT_EQ(sizes.storageBytes, -1);
    EXPECT_GT(sizes.capacityBytes, 0);
    EXPECT_GT(scan(device).storageBytes, 0);
}

}  // namespace
