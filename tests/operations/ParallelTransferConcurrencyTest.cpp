// Backups that store their entries on several threads, and restores that
// read them on several: the same storage and the same restored tree as one
// thread gives, an abort that leaves nothing half-written, one question per
// failed source applied to that source, a file rewritten while it is read
// read again, progress that reaches the whole once, and a power loss that
// leaves no restored name on lost data.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "DiskBackupFixture.h"
#include "backup/ChunkFileNames.h"
#include "platform/files/FileReplace.h"
#include "platform/time/FileTime.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestData.h"
#include "xml/LangDictionary.h"

using namespace optest;

namespace {

constexpr int kFiles = 40;

// Files by size and hash, so that a failure prints something readable.
std::map<std::string, std::string> summary(const Files& files) {
    std::map<std::string, std::string> result;
    for (const auto& [name, bytes] : files)
        result[name] = std::to_string(bytes.size()) + "/" + std::to_string(std::hash<std::string>{}(bytes));
    return result;
}

std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file's last write time, to the nanosecond.
std::pair<time_t, long> lastWrite(const fs::path& file) {
    struct stat st {};
    EXPECT_EQ(0, stat(file.c_str(), &st)) << file;
    return {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

// Records progress and statuses; runs questions at once on the caller.
class EventSink : public IBackupHandlerEvents {
public:
    void onProgress(const CString& text, ULONGLONG done, ULONGLONG total) override {
        if (onEvent) onEvent(text, done, total);
        if (text == u"%TOTAL%") totals.emplace_back(done, total);
    }
    void onStatus(const CString& text) override {
        if (onText) onText(text);
    }
    void onFinished(AbstractOperation*) override {}
    void runSync(Functor* functor) override { (*functor)(); }

    std::function<void(const CString&, ULONGLONG, ULONGLONG)> onEvent;
    std::function<void(const CString&)> onText;
    std::vector<std::pair<ULONGLONG, ULONGLONG>> totals;
};

// Counts the stores begun and tells each to the test, on the worker's thread.
class StoreCountingDisk : public SimpleDevice {
public:
    using SimpleDevice::SimpleDevice;
    int storeFile(BackupInputSource* source, const CString& name, ProcessingFilter* filter, ProgressInfo* progress,
                  const StorageLocation& location, ULONGLONG* bytesWritten) override {
        const int count = ++started;
        if (onStore) onStore(count);
        return SimpleDevice::storeFile(source, name, filter, progress, location, bytesWritten);
    }
    std::atomic<int> started{0};
    std::function<void(int)> onStore;
};

// Flips a byte of one chosen stored file that is not empty, after it was written.
class CorruptingDisk : public SimpleDevice {
public:
    using SimpleDevice::SimpleDevice;
    int storeFile(BackupInputSource* source, const CString& name, ProcessingFilter* filter, ProgressInfo* progress,
                  const StorageLocation& location, ULONGLONG* bytesWritten) override {
        const int result = SimpleDevice::storeFile(source, name, filter, progress, location, bytesWritten);
        const std::string path = getPath(location, name).toUtf8();
        if (fs::file_size(path) > 0 && ++stores == corrupted) {
            std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
            char byte = 0;
            file.read(&byte, 1);
            file.seekp(0);
            file.put(static_cast<char>(byte ^ 0x5A));
        }
        return result;
    }
    std::atomic<int> stores{0};
    int corrupted = 0;
};

// Hands out the first bytes of a store in a slice of their own and runs
// `between` after it, so that something happens between two reads of one
// store of a file.
class FirstSliceSource : public BackupInputSource {
public:
    FirstSliceSource(BackupInputSource& inner, std::function<void()> between)
        : inner_(inner), between_(std::move(between)) {}
    uint64_t getSize() override { return inner_.getSize(); }
    bool read(BYTE*, uint64_t, uint64_t) override { return false; }
    CString getName() override { return inner_.getName(); }
    bool isSequential() override { return true; }
    bool readNext(BYTE* buffer, uint64_t maximum, uint64_t& count) override {
        if (sliced_) return inner_.readNext(buffer, maximum, count);
        sliced_ = true;
        const bool read = inner_.readNext(buffer, std::min<uint64_t>(maximum, 1000), count);
        between_();
        return read;
    }

private:
    BackupInputSource& inner_;
    std::function<void()> between_;
    bool sliced_ = false;
};

// Has a second thread rewrite one file in place between the first two reads
// of its stores, the given number of times.
class RewritingDisk : public SimpleDevice {
public:
    using SimpleDevice::SimpleDevice;
    int storeFile(BackupInputSource* source, const CString& name, ProcessingFilter* filter, ProgressInfo* progress,
                  const StorageLocation& location, ULONGLONG* bytesWritten) override {
        if (source->getName() != file) return SimpleDevice::storeFile(source, name, filter, progress, location, bytesWritten);
        ++stores;
        FirstSliceSource sliced(*source, [this] {
            if (rewritesLeft.fetch_sub(1) > 0) std::thread(rewrite).join();
        });
        return SimpleDevice::storeFile(&sliced, name, filter, progress, location, bytesWritten);
    }
    CString file;
    std::function<void()> rewrite;
    std::atomic<int> rewritesLeft{0};
    std::atomic<int> stores{0};
};

// The disk below `root` as a power loss leaves it: file data reach it only
// with a flush, names and times at once (the worst a journal may keep). Each
// flush that succeeds makes the data of every file there durable; the
// failing one is the power loss: every file whose data no flush covered is
// cut to nothing and keeps its time. That flush and all later ones fail.
class PowerLoss {
public:
    PowerLoss(fs::path root, unsigned failingFlush) : root_(std::move(root)), failingFlush_(failingFlush) {
        keepDurable();
        platform::setFlushHook([this](const CString&) { return flush(); });
    }
    ~PowerLoss() { platform::setFlushHook({}); }

private:
    bool flush() {
        const std::lock_guard guard(lock_);
        if (++flushes_ < failingFlush_) {
            keepDurable();
            return true;
        }
        if (flushes_ == failingFlush_) loseUnflushed();
        return false;
    }

    // The regular files below the root, by inode, with their bytes; files
    // that other threads make or rename meanwhile may be missed.
    std::map<ino_t, std::string> files() const {
        std::map<ino_t, std::string> found;
        std::error_code error;
        for (fs::recursive_directory_iterator it(root_, error), end; !error && it != end; it.increment(error)) {
            struct stat st {};
            if (lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) found[st.st_ino] = contentOf(it->path());
        }
        return found;
    }
    void keepDurable() {
        for (auto& [inode, bytes] : files()) durable_[inode] = std::move(bytes);
    }
    void loseUnflushed() {
        std::error_code error;
        for (fs::recursive_directory_iterator it(root_, error), end; !error && it != end; it.increment(error)) {
            struct stat st {};
            if (lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            const auto kept = durable_.find(st.st_ino);
            if (kept != durable_.end() && kept->second == contentOf(it->path())) continue;
            EXPECT_EQ(0, truncate(it->path().c_str(), 0));
            const timespec times[2] = {st.st_atim, st.st_mtim};
            EXPECT_EQ(0, utimensat(AT_FDCWD, it->path().c_str(), times, AT_SYMLINK_NOFOLLOW));
        }
    }

    const fs::path root_;
    const unsigned failingFlush_;
    std::mutex lock_;
    unsigned flushes_ = 0;
    std::map<ino_t, std::string> durable_;
};

class ParallelTransferConcurrency : public DiskBackupFixture {
protected:
    void SetUp() override {
        DiskBackupFixture::SetUp();
        setVersions(settings::VERSION_CONTROL_INCREMENTAL, 1);
        configureBackup = [this](BackupOperation& operation) {
            operation.storeWorkers = workers;
            if (abortAt) abortAt(operation);
        };
        configureRestore = [this](RestoreOperation& operation) { operation.restoreWorkers = workers; };
    }

    // Files of many sizes, some empty, some in folders.
    void writeTree(const std::string& folder, int seed) {
        for (int i = 0; i < kFiles; ++i) {
            const size_t size = i % 7 == 0 ? 0 : static_cast<size_t>(i * i * 997 % 300000);
            put(folder + "/d" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".bin",
                testsupport::noise(size, static_cast<unsigned>(seed + i)));
        }
    }

    std::string backupWith(unsigned count, const std::string& source, IBackupHandlerEvents* sink = nullptr) {
        workers = count;
        return backup(source, u"", true, nullptr, sink);
    }

    // The storage as timing-free facts: every record (depth, sign, name; a
    // version by its sign only, as its name is the run's time) in tree order,
    // and the stored chunk files by content.
    std::pair<std::vector<std::string>, std::multiset<std::string>> storageFacts() {
        StorageInfoOperation::DropCached();
        Index::FileStorageIndex index(StorageInfoOperation::getIndexFilePath(disk, u"alice"), 0);
        std::vector<std::string> records;
        std::function<void(const Index::FileStorageIndex::iterator&, int)> walk = [&](const auto& parent, int depth) {
            for (auto it = index.begin(parent); !it.isEnd(); ++it) {
                const DWORD sign = it.getSign();
                const std::string signText(reinterpret_cast<const char*>(&sign), 4);
                records.push_back(std::to_string(depth) + signText +
                                  (signText == "file" && depth > 0 ? std::string() : it.getName().toUtf8()));
                walk(it, depth + 1);
            }
        };
        walk(index.root(), 0);
        std::multiset<std::string> chunks;
        const fs::path files = disk->getPath({FilesFolder, u"alice"}, {}).toUtf8();
        for (const auto& entry : fs::recursive_directory_iterator(files))
            if (entry.is_regular_file())
                chunks.insert(std::to_string(std::hash<std::string>{}(fileBytes(CString::fromUtf8(entry.path().string())))));
        return {records, chunks};
    }

    std::set<CString> chunkNames() {
        const std::vector<CString> files = names(*disk, {FilesFolder, u"alice"});
        return {files.begin(), files.end()};
    }
    std::set<CString> referencedChunks() {
        StorageInfoOperation::DropCached();
        Index::FileStorageIndex index(StorageInfoOperation::getIndexFilePath(disk, u"alice"), 0);
        std::set<CString> named;
        for (const Guid::Bytes& key : Index::referencedChunkFiles(index)) named.insert(Index::chunkFileName(key));
        return named;
    }

    // A run with a user on eight workers, whose source file goes once the
    // store begins.
    void removeWhenWritingStarts(EventSink& sink, const std::string& relative) {
        sink.onText = [this, relative, removed = false](const CString& text) mutable {
            if (text == CLangDictionary::Translate(u"MsgWriting") && !removed)
                removed = fs::remove(tree / "src" / relative);
        };
        configureBackup = [](BackupOperation& operation) {
            operation.storeWorkers = 8;
            operation.silent = 0;
        };
    }

    unsigned workers = 1;
    std::function<void(BackupOperation&)> abortAt;
};

TEST_F(ParallelTransferConcurrency, OneAndEightWorkersGiveTheSameStorageAndTheSameRestoredTree) {
    writeTree("src", 1);
    std::map<unsigned, std::pair<std::vector<std::string>, std::multiset<std::string>>> facts;
    for (const unsigned count : {1u, 8u}) {
        SCOPED_TRACE(count);
        useDisk("disk" + std::to_string(count));
        ASSERT_EQ("ok", backupWith(count, "src"));
        facts[count] = storageFacts();
        // Each storage restored with one and with eight workers.
        for (const unsigned readers : {1u, 8u}) {
            workers = readers;
            const std::string out = "out" + std::to_string(count) + "-" + std::to_string(readers);
            ASSERT_EQ("ok", restore("src", out, platform::systemTimeTicks()));
            EXPECT_EQ(summary(filesBelow(tree / out)), summary(filesBelow(tree / "src")));
        }
    }
    EXPECT_EQ(facts[1].first, facts[8].first);
    EXPECT_EQ(facts[1].second, facts[8].second);
    EXPECT_EQ(facts[8].second.size(), static_cast<size_t>(kFiles));
}

TEST_F(ParallelTransferConcurrency, AnAbortLeavesNoPartialFileAndALoadableStorage) {
    auto counting = std::make_shared<StoreCountingDisk>(tree.at("disk"));
    disk = counting;
    services.target = disk;
    writeTree("src", 1);
    ASSERT_EQ("ok", backupWith(8, "src"));
    const Files first = filesBelow(tree / "src");
    writeTree("src", 2);
    // The abort comes from a worker while others are in the middle of their files.
    abortAt = [&](BackupOperation& operation) {
        counting->started = 0;
        counting->onStore = [&operation](int started) {
            if (started == 12) operation.abort();
        };
    };
    EXPECT_EQ("aborted", backupWith(8, "src"));
    EXPECT_GE(counting->started.load(), 12);
    // The stopped run's finished files stay until the next backup.
    const std::set<CString> referenced = referencedChunks();
    const std::set<CString> stored = chunkNames();
    EXPECT_TRUE(std::includes(stored.begin(), stored.end(), referenced.begin(), referenced.end()));
    ASSERT_EQ("ok", restore("src", "out", platform::systemTimeTicks()));
    EXPECT_EQ(summary(filesBelow(tree / "out")), summary(first));
    abortAt = nullptr;
    counting->onStore = nullptr;
    ASSERT_EQ("ok", backupWith(8, "src"));
    EXPECT_EQ(chunkNames(), referencedChunks());
}

TEST_F(ParallelTransferConcurrency, ASlowStoreLeavesTheOtherWorkersStoringTheEntriesBehindIt) {
    auto counting = std::make_shared<StoreCountingDisk>(tree.at("disk"));
    disk = counting;
    services.target = disk;
    constexpr int kBehind = 1500;
    for (int i = 0; i <= kBehind; ++i) put("src/d" + std::to_string(i / 100) + "/f" + std::to_string(i), "x");
    // One early store waits for the stores behind it, as an entry that is
    // slow to compress would; they must not wait for it in turn.
    std::atomic<bool> overtaken{false};
    counting->onStore = [&](int started) {
        if (started != 1) return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (counting->started.load() <= kBehind && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        overtaken = counting->started.load() > kBehind;
    };
    ASSERT_EQ("ok", backupWith(8, "src"));
    EXPECT_TRUE(overtaken.load());
    ASSERT_EQ("ok", restore("src", "out", platform::systemTimeTicks()));
    EXPECT_EQ(summary(filesBelow(tree / "out")), summary(filesBelow(tree / "src")));
}

TEST_F(ParallelTransferConcurrency, ASkippedSourceIsAskedOnceAndOnlyItKeepsItsOldVersion) {
    useDisk("disk");
    writeTree("src", 1);
    ASSERT_EQ("ok", backupWith(8, "src"));
    const Files first = filesBelow(tree / "src");
    writeTree("src", 2);
    const std::string vanishing = "d1/f9.bin";
    testsupport::ScriptedMessageBoxService boxes;
    ScopedBoxService installed(boxes);
    EventSink sink;
    removeWhenWritingStarts(sink, vanishing);
    ASSERT_EQ("ok", backup("src", u"", true, nullptr, &sink));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].style & 0xF, MSG_BUTTONS_RETRYSKIPABORT);

    ASSERT_EQ("ok", restore("src", "out", platform::systemTimeTicks()));
    Files expected = filesBelow(tree / "src");
    expected[vanishing] = first.at(vanishing);
    EXPECT_EQ(summary(filesBelow(tree / "out")), summary(expected));
    EXPECT_EQ(chunkNames(), referencedChunks());
}

TEST_F(ParallelTransferConcurrency, ARetriedSourceIsStoredWithWhatItHoldsThen) {
    useDisk("disk");
    writeTree("src", 1);
    const std::string vanishing = "d0/f12.bin";
    testsupport::ScriptedMessageBoxService boxes;
    ScopedBoxService installed(boxes);
    boxes.holdOpen();
    EventSink sink;
    removeWhenWritingStarts(sink, vanishing);
    // Back with new bytes of the size the scan found.
    const std::string again = testsupport::noise(fs::file_size(tree / "src" / vanishing), 77);
    std::string result;
    std::thread run([&] { result = backup("src", u"", true, nullptr, &sink); });
    const bool open = boxes.waitUntilOpen(30000);
    if (open) {
        tree.write("src/" + vanishing, again);
        boxes.press(1);
    }
    run.join();
    ASSERT_TRUE(open);
    ASSERT_EQ("ok", result);
    EXPECT_EQ(boxes.shown().size(), 1u);
    ASSERT_EQ("ok", restore("src", "out", platform::systemTimeTicks()));
    EXPECT_EQ(summary(filesBelow(tree / "out")), summary(filesBelow(tree / "src")));
    EXPECT_TRUE(filesBelow(tree / "out").at(vanishing) == again);
}

TEST_F(ParallelTransferConcurrency, AStoredFileThatDiffersFailsTheParallelVerification) {
    auto corrupting = std::make_shared<CorruptingDisk>(tree.at("disk"));
    disk = corrupting;
    services.target = disk;
    writeTree("src", 1);
    ASSERT_EQ("ok", backupWith(8, "src"));
    const Files first = filesBelow(tree / "src");
    writeTree("src", 2);
    testsupport::ScriptedMessageBoxService boxes;
    ScopedBoxService installed(boxes);
    boxes.answer(3);  // Abort
    corrupting->stores = 0;
    corrupting->corrupted = 20;
    configureBackup = [&](BackupOperation& operation) {
        operation.storeWorkers = 8;
        operation.silent = 0;
    };
    EventSink sink;
    EXPECT_EQ("aborted", backup("src", u"", true, nullptr, &sink));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(boxes.shown()[0].text.Find(CLangDictionary::Translate(u"MsgVerificationFailed")), -1);
    EXPECT_EQ(chunkNames(), referencedChunks());
    ASSERT_EQ("ok", restore("src", "out", platform::systemTimeTicks()));
    EXPECT_EQ(summary(filesBelow(tree / "out")), summary(first));

    // Without a user the medium is kept as written, and the run says so.
    corrupting->stores = 0;
    report = std::make_shared<BackupReport>();
    configureBackup = [&](BackupOperation& operation) { operation.storeWorkers = 8; };
    EXPECT_EQ("ok", backup("src", u"", true));
    EXPECT_EQ(report->getErrorCount(), 1u);
}

// A file rewritten in place by another thread while its store reads it is
// read again, on one worker as on eight: rewritten once, the run stores it as
// it is then; rewritten at every read, the third read fails the item with a
// text of its own and the item keeps its previous version. No chunk of a torn
// read stays on the medium.
TEST_F(ParallelTransferConcurrency, AFileRewrittenWhileItIsReadIsReadAgainOrKeepsItsVersion) {
    struct Row {
        const char* name;
        unsigned workers;
        int rewrites;
        int stores;
        bool keepsPrevious;
    };
    const Row rows[] = {
        {"rewritten once, one worker", 1, 1, 2, false},
        {"rewritten at every read, one worker", 1, 3, 3, true},
        {"rewritten once, eight workers", 8, 1, 2, false},
        {"rewritten at every read, eight workers", 8, 3, 3, true},
    };
    constexpr size_t kSize = 50000;
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string run = "run" + std::to_string(++n);
        const std::string changing = run + "/src/changing.bin";
        fs::create_directories(tree / run / "disk");
        const auto rewriting = std::make_shared<RewritingDisk>(tree.at(run + "/disk"));
        disk = rewriting;
        services.target = disk;
        put(changing, testsupport::noise(kSize, 1));
        put(run + "/src/other.txt", "other");
        ASSERT_EQ("ok", backupWith(row.workers, run + "/src"));
        const Files first = filesBelow(tree / run / "src");

        put(changing, testsupport::noise(kSize, 2));
        put(run + "/src/other.txt", "other, changed");
        unsigned seed = 2;
        rewriting->file = tree.at(changing);
        rewriting->rewritesLeft = row.rewrites;
        rewriting->rewrite = [&] {
            const std::string bytes = testsupport::noise(kSize, ++seed);
            std::fstream(tree / changing, std::ios::in | std::ios::out | std::ios::binary)
                .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            // An old time again, so that the next write shows however coarse the clock.
            const timespec times[2] = {{++clock, 0}, {clock, 0}};
            EXPECT_EQ(0, utimensat(AT_FDCWD, (tree / changing).c_str(), times, 0));
        };
        testsupport::ScriptedMessageBoxService boxes;
        ScopedBoxService installed(boxes);
        boxes.answer(2);  // Skip
        EventSink sink;
        configureBackup = [&row](BackupOperation& operation) {
            operation.storeWorkers = row.workers;
            operation.silent = 0;
        };
        ASSERT_EQ("ok", backup(run + "/src", u"AES", true, nullptr, &sink));
        EXPECT_EQ(rewriting->stores.load(), row.stores);
        ASSERT_EQ(boxes.shown().size(), row.keepsPrevious ? 1u : 0u);
        if (row.keepsPrevious) {
            EXPECT_NE(boxes.shown()[0].text.Find(CLangDictionary::Translate(u"ErrFileChanged")), -1);
        }
        EXPECT_EQ(chunkNames(), referencedChunks());

        ASSERT_EQ("ok", restore(run + "/src", run + "/out", platform::systemTimeTicks()));
        Files expected = filesBelow(tree / run / "src");
        if (row.keepsPrevious) expected["changing.bin"] = first.at("changing.bin");
        EXPECT_EQ(summary(filesBelow(tree / run / "out")), summary(expected));
    }
}

// A power loss at a flush of a restore on eight threads, into an empty
// folder or over older copies, or in a later round of a restore read in
// rounds of a few files (folders split between rounds, empty files waiting
// for the last): no file has the stored time over other bytes than the
// stored ones (nothing took its name before its data was on the disk), the
// files of the rounds before stay whole, and running the restore again (in
// the same rounds) brings every file back.
TEST_F(ParallelTransferConcurrency, APowerLossDuringARestoreLeavesNoStaleFileAndARerunRepairs) {
    struct Case {
        const char* folder;
        unsigned failingFlush;
        bool olderCopies;
        size_t filesPerRound;
        size_t placedBefore;
    };
    const Case cases[] = {
        {"first-flush-into-an-empty-folder", 1, false, 1000, 0},
        {"later-flush-over-older-copies", 2, true, 1000, 0},
        // The first round's five files, at most two of them empty, take at
        // most two flushes: they are placed whole before the fourth fails.
        {"flush-of-a-later-round", 4, false, 5, 3},
    };
    useDisk("disk");
    writeTree("src", 1);
    ASSERT_EQ("ok", backupWith(8, "src"));
    const Files stored = filesBelow(tree / "src");
    size_t filesPerRound = 0;
    configureRestore = [&filesPerRound](RestoreOperation& operation) {
        operation.restoreWorkers = 8;
        operation.filesPerFlush = 4;
        operation.filesPerRound = filesPerRound;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        filesPerRound = c.filesPerRound;
        const std::string target = std::string("out/") + c.folder;
        const fs::path out = tree / target;
        for (const auto& [name, bytes] : stored) {
            if (!c.olderCopies) continue;
            tree.write(target + "/" + name, "older " + name);
            const timespec older[2] = {{1000, 0}, {1000, 0}};
            ASSERT_EQ(0, utimensat(AT_FDCWD, (out / name).c_str(), older, 0));
        }
        {
            const PowerLoss loss(out, c.failingFlush);
            EXPECT_NE("ok", restore("src", target, platform::systemTimeTicks()));
        }
        size_t placed = 0;
        for (const auto& [name, bytes] : filesBelow(out)) {
            if (!stored.count(name)) continue;
            if (lastWrite(out / name) == lastWrite(tree / "src" / name)) {
                EXPECT_TRUE(bytes == stored.at(name)) << name << " has " << bytes.size() << " bytes";
                placed += !bytes.empty();
            }
        }
        EXPECT_GE(placed, c.placedBefore);
        ASSERT_EQ("ok", restore("src", target, platform::systemTimeTicks()));
        EXPECT_EQ(summary(filesBelow(out)), summary(stored));
    }
}

// The whole once, and every item's end, which its row waits for to show it
// finished however the reports at intervals fell.
TEST_F(ParallelTransferConcurrency, ProgressReachesTheWholeOnceAndEveryItemsEnd) {
    useDisk("disk");
    writeTree("src", 1);
    ULONGLONG bytes = 0;
    for (const auto& [name, content] : filesBelow(tree / "src")) bytes += content.size();
    EventSink sink;
    std::map<std::string, std::pair<ULONGLONG, ULONGLONG>> lastOfItem;
    sink.onEvent = [&lastOfItem](const CString& text, ULONGLONG done, ULONGLONG total) {
        if (text != u"%TOTAL%") lastOfItem[text.toUtf8()] = {done, total};
    };
    ASSERT_EQ("ok", backupWith(8, "src", &sink));
    ASSERT_EQ(lastOfItem.size(), 1u);
    EXPECT_EQ(lastOfItem.begin()->second, std::make_pair(bytes, bytes));
    int whole = 0;
    ULONGLONG last = 0;
    for (const auto& [done, total] : sink.totals) {
        if (total != bytes) continue;
        EXPECT_GE(done, last);
        last = done;
        whole += done == total;
    }
    EXPECT_EQ(whole, 1);
}

}  // namespace
