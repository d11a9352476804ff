// Readers of the cached storage information on several threads while the
// cache is dropped: nobody uses a freed loader, dropping waits for them, and
// no reader waits for the UI thread while it holds a loader.
#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "StorageTestFixture.h"
#include "filesystem/FileBackupItem.h"
#include "filesystem/FileSystemItems.h"
#include "operations/GetStoredItemsListOperation.h"
#include "platform/messages/UiDispatcher.h"
#include "platform/shell/IconProvider.h"
#include "support/HeadlessDispatcher.h"
#include "support/TestIconProvider.h"

namespace {

using namespace std::chrono_literals;
using optest::StorageTestFixture;
using testsupport::TestFolderDevice;

class StorageCacheConcurrency : public StorageTestFixture {
protected:
    void SetUp() override {
        StorageTestFixture::SetUp();
        auto folder = std::make_shared<TestFolderDevice>(tree.at("target"));
        services.target = folder;
        guid = writeStorage(*folder);
    }
    CString guid;
};

TEST_F(StorageCacheConcurrency, DropWaitsForTheReader) {
    std::shared_ptr<Device> device;
    CachedStorageInfo held = StorageInfoOperation::GetCached(device, u"alice", nullptr, false);
    ASSERT_TRUE(held);
    std::atomic<bool> dropped{false};
    auto drop = std::async(std::launch::async, [&] {
        StorageInfoOperation::DropCached();
        dropped.store(true);
    });
    EXPECT_EQ(drop.wait_for(100ms), std::future_status::timeout);
    EXPECT_FALSE(dropped.load());
    // Still usable while held.
    EXPECT_EQ(held->getStorageInfo()->getMetaData().setGuid, guid);
    held = CachedStorageInfo();
    ASSERT_EQ(drop.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(dropped.load());
}

TEST_F(StorageCacheConcurrency, ReadersAndDropsOnSeveralThreads) {
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&] {
            while (!stop.load()) {
                std::shared_ptr<Device> device = services.target;
                CachedStorageInfo cached = StorageInfoOperation::GetCached(device, u"alice", nullptr, false);
                if (!cached || cached->getStorageInfo()->getMetaData().setGuid != guid) ++wrong;
                ++reads;
            }
        });
    for (int i = 0; i < 50; ++i) {
        StorageInfoOperation::DropCached();
        std::this_thread::yield();
    }
    // Let every reader through at least once more, at most 10 s.
    const int seen = reads.load();
    for (int i = 0; i < 1000 && reads.load() < seen + 3; ++i) std::this_thread::sleep_for(10ms);
    stop.store(true);
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(reads.load(), 0);
}

// As the desktop's icon service: an icon is drawn on the UI thread, so a
// request from any other thread waits for it. Tells when such a request is
// on its way.
class UiThreadIconProvider : public testsupport::TestIconProvider {
public:
    bool describe(const CString& path, DWORD attributes, UINT flags, platform::ShellItemInfo& info) const override {
        platform::UiDispatcher* ui = platform::uiDispatcher();
        if (!ui) return false;
        if (!ui->isUiThread()) tell(asked_);
        bool described = false;
        return ui->sendSync([&] { described = TestIconProvider::describe(path, attributes, flags, info); }) &&
               described;
    }
    void markListed() const { tell(listed_); }
    // Until a request from another thread is on its way or the list is done.
    void waitForRequestOrList() const {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return asked_ || listed_; });
    }

private:
    void tell(bool& flag) const {
        std::lock_guard lock(mutex_);
        flag = true;
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable bool asked_ = false;
    mutable bool listed_ = false;
};

// A storage whose top-level file record keeps no icon key, as storages
// written before the desktop gave icons do: its icon is asked for when the
// stored-items list is made.
class StoredItemIconConcurrency : public StorageTestFixture {
protected:
    void SetUp() override {
        StorageTestFixture::SetUp();
        registerFileSystemItems();
        folder = std::make_shared<TestFolderDevice>(tree.at("target"));
        services.target = folder;
        folder->open(nullptr);
        folder->createUserStorage(u"alice");
        BackupStorageInfo view(
            std::make_unique<Index::FileStorageIndex>(folder->getPath({IndexFolder, u"alice"}, u"index_1.dat"), 1));
        view.getMetaData().incomplete = false;
        view.writeIndex(*view.getIndex());
        FileBackupItem file(u"/data/a.txt", nullptr);
        file.attributes = FILE_ATTRIBUTE_ARCHIVE;
        view.getIndex()->insert(view.getIndex()->root(), &file);
        platform::setIconProvider(&icons);
    }
    void TearDown() override {
        platform::setIconProvider(nullptr);
        StorageTestFixture::TearDown();
    }

    std::shared_ptr<TestFolderDevice> folder;
    UiThreadIconProvider icons;
};

TEST_F(StoredItemIconConcurrency, TheListGetsItsIconWhileTheUiThreadDropsTheCache) {
    testsupport::HeadlessDispatcher ui;
    const testsupport::ScopedUiDispatcher installed(ui);
    // A tab switch: the UI thread drops the cache just as the list asks it
    // for an icon.
    std::promise<void> dropping;
    std::future<void> dropped = dropping.get_future();
    ui.post([&] {
        icons.waitForRequestOrList();
        StorageInfoOperation::DropCached();
        dropping.set_value();
    });
    std::future<std::vector<StoredItemEntry>> listed = std::async(std::launch::async, [&] {
        backup::GetStoredItemsListOperation operation(folder, u"alice");
        operation.execute();
        icons.markListed();
        return std::any_cast<std::vector<StoredItemEntry>>(operation.getResult());
    });
    const bool finished =
        listed.wait_for(20s) == std::future_status::ready && dropped.wait_for(20s) == std::future_status::ready;
    if (!finished) {
        // Each waits for the other: ending the UI thread's loop lets the
        // icon request return unanswered, and then both end.
        ui.close();
        listed.wait();
        dropped.wait();
    }
    ASSERT_TRUE(finished) << "the list and the drop waited for each other";
    const std::vector<StoredItemEntry> entries = listed.get();
    ASSERT_EQ(entries.size(), 1u);
    platform::IconImage shown;
    ASSERT_TRUE(platform::iconImage(entries[0].icon, shown));
    platform::ShellItemInfo txt;
    ASSERT_TRUE(testsupport::TestIconProvider().describe(u"/data/a.txt", FILE_ATTRIBUTE_ARCHIVE,
                                                         SHGFI_USEFILEATTRIBUTES | SHGFI_SMALLICON, txt));
    EXPECT_EQ(shown.argb.at(0) & 0xFFFFFFu, txt.icon.argb.at(0) & 0xFFFFFFu);
}

}  // namespace
