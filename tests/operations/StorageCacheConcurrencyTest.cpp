// Readers of the cached storage information on several threads while the
// cache is dropped: nobody uses a freed loader, and dropping waits for them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "StorageTestFixture.h"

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

}  // namespace
