// A backup beside a restore of the same storage, the restore held between
// opening the index and reading its first chunk: the backups supersede every
// chunk the restore reads, yet both succeed, the restore is exact, and the
// chunk files it read go with the next backup that runs without a reader.
// The reader counts on another thread and in another process.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "DiskBackupFixture.h"
#include "platform/time/FileTime.h"
#include "support/ChildProcess.h"

using namespace optest;

namespace {

constexpr int kFiles = 4;
constexpr int kBoundMs = 60000;

// A disk whose first chunk read calls `held` first.
class HeldDisk : public SimpleDevice {
public:
    HeldDisk(const CString& root, std::function<void()> held) : SimpleDevice(root), held_(std::move(held)) {}
    bool restoreFile(const CString& name, BackupOutputTarget* target, ProcessingFilter* filter, ProgressInfo* progress,
                     const StorageLocation& location, ULONGLONG* bytesRead) override {
        if (location.kind == FilesFolder) std::call_once(once_, held_);
        return SimpleDevice::restoreFile(name, target, filter, progress, location, bytesRead);
    }

private:
    std::function<void()> held_;
    std::once_flag once_;
};

// One side notes that it got there, the other lets it go on; every wait is bounded.
class Gate {
public:
    void arrive() {
        std::unique_lock lock(mutex_);
        arrived_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::milliseconds(kBoundMs), [&] { return open_; });
    }
    bool awaitArrival() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(kBoundMs), [&] { return arrived_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool arrived_ = false;
    bool open_ = false;
};

class ChunkReaders : public DiskBackupFixture {
protected:
    void SetUp() override {
        DiskBackupFixture::SetUp();
        useDisk("disk");
        // One version kept: every backup of changed files supersedes all chunks.
        setVersions(settings::VERSION_CONTROL_INCREMENTAL, 1);
        writeVersion("v1");
        ASSERT_EQ("ok", backup("src", u"AES", true));
    }

    void writeVersion(const std::string& version) {
        for (int i = 0; i < kFiles; ++i)
            put("src/f" + std::to_string(i) + ".txt", version + " of " + std::to_string(i));
    }
    static Files expectedFiles(const std::string& version) {
        Files files;
        for (int i = 0; i < kFiles; ++i) files["f" + std::to_string(i) + ".txt"] = version + " of " + std::to_string(i);
        return files;
    }

    // "ok" when the newest version restored into `folder` exactly, else why not.
    std::string heldRestore(const std::string& folder, std::function<void()> held) {
        fs::create_directories(tree / folder);
        RestoreOperation operation(std::make_shared<HeldDisk>(tree.at("disk"), std::move(held)), u"alice",
                                   tree.at("src"), u"pw", tree.at(folder), true,
                                   static_cast<LONGLONG>(platform::systemTimeTicks()));
        operation.ignoreReleaseDelayMs = 0;
        operation.restoreWorkers = 1;
        const std::string result = outcome(operation);
        if (result != "ok") return result;
        return filesBelow(tree / folder) == expectedFiles("v1") ? "ok" : "restored other data";
    }

    size_t chunkFileCount() { return names(*disk, {FilesFolder, u"alice"}).size(); }

    // Two backups while the reader is held: the first supersedes its chunks,
    // the second finds them orphaned. Both leave them.
    void backUpTwiceBesideTheReader() {
        writeVersion("v2");
        EXPECT_EQ("ok", backup("src", u"AES", true));
        writeVersion("v3");
        EXPECT_EQ("ok", backup("src", u"AES", true));
        EXPECT_EQ(chunkFileCount(), static_cast<size_t>(3 * kFiles));
    }

    // Once the reader is gone, the next backup keeps only what its index
    // names. The readers' marker is no one else's to write.
    void expectCleanedUpAfterwards() {
        ASSERT_EQ("ok", backup("src", u"AES", true));
        EXPECT_EQ(chunkFileCount(), static_cast<size_t>(kFiles));
        const fs::path marker = disk->getPath({UserFolder, u"alice"}, u"brimvel.readers").toUtf8();
        ASSERT_TRUE(fs::exists(marker));
        EXPECT_EQ(fs::status(marker).permissions() & fs::perms::others_all, fs::perms::none);
    }
};

class ChunkReadersConcurrency : public ChunkReaders {};

TEST_F(ChunkReadersConcurrency, ARestoreOnAnotherThreadReadsEveryChunkTheBackupsSupersede) {
    Gate gate;
    std::string restored;
    std::thread reader([&] { restored = heldRestore("out", [&] { gate.arrive(); }); });
    const bool arrived = gate.awaitArrival();
    if (arrived) backUpTwiceBesideTheReader();
    gate.open();
    reader.join();
    ASSERT_TRUE(arrived);
    EXPECT_EQ(restored, "ok");
    expectCleanedUpAfterwards();
}

TEST_F(ChunkReaders, ARestoreInAnotherProcessReadsEveryChunkTheBackupsSupersede) {
    testsupport::ProcessSignal reading, goOn;
    testsupport::BackgroundChild child([&] {
        const std::string restored = heldRestore("out", [&] {
            reading.post();
            goOn.wait(kBoundMs);
        });
        return restored == "ok" ? 0 : 1;
    });
    const bool arrived = reading.wait(kBoundMs);
    if (arrived) backUpTwiceBesideTheReader();
    goOn.post();
    EXPECT_EQ(child.wait(), 0);
    ASSERT_TRUE(arrived);
    expectCleanedUpAfterwards();
}

}  // namespace
