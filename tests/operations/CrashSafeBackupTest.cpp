// A backup killed or failing at any point of its index save leaves the last
// completed backup restorable; the save flushes chunks before the index and
// deletes superseded chunks only after it; a later run removes the chunk
// files interrupted runs left; and one storage has one writer at a time.
#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <string>
#include <vector>

#include "DiskBackupFixture.h"
#include "backup/ChunkFileNames.h"
#include "backup/IndexCommit.h"
#include "platform/errors/LastError.h"
#include "platform/time/FileTime.h"
#include "shared/ApiErrorText.h"
#include "support/ChildProcess.h"

using namespace optest;
using Index::CommitStep;

namespace {

// Each version writes twelve files with one chunk each, so a storage holding only the current
// index's chunks has twelve chunk files.
constexpr int kFiles = 12;

// A disk whose deletions are written into the same log as the save's steps.
class RecordingDisk : public SimpleDevice {
public:
    // The log is held by reference; the test's vector must outlive the disk.
    RecordingDisk(const CString& root, std::vector<std::string>& log) : SimpleDevice(root), log_(log) {}
    bool deleteFile(const CString& name, const StorageLocation& location) override {
        log_.push_back("delete " + name.toUtf8());
        return SimpleDevice::deleteFile(name, location);
    }

private:
    std::vector<std::string>& log_;
};

// Gives each commit step the text used in traces and in the shared log; "?" only for a value
// outside the three steps.
std::string stepName(CommitStep step) {
    switch (step) {
        case CommitStep::ChunksDurable:
            return "chunks durable";
        case CommitStep::IndexWritten:
            return "index written";
        case CommitStep::IndexReplaced:
            return "index replaced";
    }
    return "?";
}

class CrashSafeBackupTest : public DiskBackupFixture {
protected:
    void SetUp() override {
        DiskBackupFixture::SetUp();
        useDisk("disk");
        // Keeping one version means each backup of changed files supersedes all earlier chunks.
        setVersions(settings::VERSION_CONTROL_INCREMENTAL, 1);
    }
    void TearDown() override {
        // The hook is cleared so one that captures a test's locals cannot fire in a later test.
        Index::setCommitStepHook({});
        DiskBackupFixture::TearDown();
    }

    // Every file of the source holds `version`.
    void writeVersion(const std::string& version) {
        for (int i = 0; i < kFiles; ++i)
            put("src/f" + std::to_string(i) + ".txt", version + " of file " + std::to_string(i));
    }
    Files expectedFiles(const std::string& version) const {
        Files files;
        for (int i = 0; i < kFiles; ++i)
            files["f" + std::to_string(i) + ".txt"] = version + " of file " + std::to_string(i);
        return files;
    }

    Files restored(const std::string& folder) {
        EXPECT_EQ("ok", restore("src", folder, platform::systemTimeTicks()));
        return filesBelow(tree / folder);
    }

    std::vector<CString> chunkFiles() { return names(*disk, {FilesFolder, u"alice"}); }
    CString indexPath() { return StorageInfoOperation::getIndexFilePath(disk, u"alice"); }

    // The chunk files the storage's index names.
    std::set<CString> referencedChunks() {
        // The cache is dropped so the index is opened straight from its file. Each chunk key the
        // index names maps to its file name.
        StorageInfoOperation::DropCached();
        Index::FileStorageIndex index(indexPath(), 0);
        std::set<CString> named;
        for (const Guid::Bytes& key : Index::referencedChunkFiles(index)) named.insert(Index::chunkFileName(key));
        return named;
    }

    int topRecordsNamed(const CString& name) {
        StorageInfoOperation::DropCached();
        Index::FileStorageIndex index(indexPath(), 0);
        int count = 0;
        // Counts the root's entries whose name matches; each match adds 1.
        for (auto it = index.begin(index.root()); !it.isEnd(); ++it) count += it.getName() == name;
        return count;
    }
};

// A kill at ChunksDurable or IndexWritten leaves the old index in place, so v1 restores. At
// IndexReplaced the new index is already in, so v2 restores. Each case gets a fresh disk.
TEST_F(CrashSafeBackupTest, AKillAtAnyStepOfTheSaveLeavesOneWholeBackup) {
    struct Case {
        CommitStep step;
        const char* survivor;
    } cases[] = {
        {CommitStep::ChunksDurable, "v1"},
        {CommitStep::IndexWritten, "v1"},
        {CommitStep::IndexReplaced, "v2"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(stepName(c.step));
        useDisk("disk" + std::to_string(++n));
        writeVersion("v1");
        ASSERT_EQ("ok", backup("src", u"AES", true));
        writeVersion("v2");
        // The hook raises SIGKILL in a child process, so the test process and its hook stay
        // untouched.
        const testsupport::ChildResult child = testsupport::runInChild([&] {
            Index::setCommitStepHook([&](CommitStep step) {
                if (step == c.step) raise(SIGKILL);
            });
            backup("src", u"AES", true);
        });
        ASSERT_EQ(child.signal, SIGKILL);
        EXPECT_EQ(restored("out" + std::to_string(n)), expectedFiles(c.survivor));

        // The next run completes and leaves no chunk file the index does not name.
        writeVersion("v3");
        ASSERT_EQ("ok", backup("src", u"AES", true));
        EXPECT_EQ(restored("next" + std::to_string(n)), expectedFiles("v3"));
        const std::vector<CString> files = chunkFiles();
        // The v3 run must have removed every chunk the killed run left, leaving exactly the twelve
        // its index names.
        EXPECT_EQ(std::set<CString>(files.begin(), files.end()), referencedChunks());
        EXPECT_EQ(files.size(), static_cast<size_t>(kFiles));
    }
}

TEST_F(CrashSafeBackupTest, KilledAtRandomMomentsTheStorageAlwaysRestoresOneWholeBackup) {
    writeVersion("v1");
    ASSERT_EQ("ok", backup("src", u"", false));
    writeVersion("v2");
    for (const int delayMs : {1, 4, 9, 16, 25, 40}) {
        SCOPED_TRACE(delayMs);
        testsupport::BackgroundChild child([&] {
            for (int run = 0; run < 50; ++run) backup("src", u"", false);
            return 0;
        });
        // The child is killed after 1 to 40 ms of looping backups, at an unplanned point of some
        // run. The storage must then restore either the old or the new version whole.
        usleep(static_cast<useconds_t>(delayMs) * 1000);
        child.kill(SIGKILL);
        const Files files = restored("out" + std::to_string(delayMs));
        EXPECT_TRUE(files == expectedFiles("v1") || files == expectedFiles("v2"));
    }
}

TEST_F(CrashSafeBackupTest, ChunksAreDurableBeforeTheIndexAndDeletedOnlyAfterIt) {
    std::vector<std::string> log;
    disk = std::make_shared<RecordingDisk>(tree.at("disk"), log);
    services.target = disk;
    writeVersion("v1");
    ASSERT_EQ("ok", backup("src", u"", false));
    writeVersion("v2");
    log.clear();
    Index::setCommitStepHook([&](CommitStep step) { log.push_back(stepName(step)); });
    ASSERT_EQ("ok", backup("src", u"", false));
    // v2 supersedes all twelve chunks, so the log must hold the three steps plus at least twelve
    // deletions. The three steps come first, in order, and every entry after them is a deletion.
    ASSERT_GE(log.size(), 3u + kFiles);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 3),
              (std::vector<std::string>{"chunks durable", "index written", "index replaced"}));
    for (auto it = log.begin() + 3; it != log.end(); ++it) EXPECT_EQ(it->rfind("delete ", 0), 0u) << *it;
}

TEST_F(CrashSafeBackupTest, AFailedFlushKeepsTheOldIndexAndEveryChunkItNames) {
    for (const CommitStep failing : {CommitStep::ChunksDurable, CommitStep::IndexWritten}) {
        SCOPED_TRACE(stepName(failing));
        useDisk("disk-" + stepName(failing));
        writeVersion("v1");
        ASSERT_EQ("ok", backup("src", u"", false));
        const std::string before = fileBytes(indexPath());
        const std::set<CString> named = referencedChunks();
        writeVersion("v2");
        // A throw at either flush step must fail the run and leave the index bytes unchanged. The
        // chunk files left are exactly those the old index named, so the new chunks are removed.
        // The hook is cleared before the restore.
        Index::setCommitStepHook([&](CommitStep step) {
            if (step == failing) throw std::runtime_error("flush failed");
        });
        EXPECT_NE("ok", backup("src", u"", false));
        Index::setCommitStepHook({});
        EXPECT_EQ(fileBytes(indexPath()), before);
        // The old chunks are all there, and the new ones, never named, are gone.
        const std::vector<CString> files = chunkFiles();
        EXPECT_EQ(std::set<CString>(files.begin(), files.end()), named);
        EXPECT_EQ(restored("out-" + stepName(failing)), expectedFiles("v1"));
    }
}

TEST_F(CrashSafeBackupTest, OnlyChunkFilesThatNoIndexNamesAreRemoved) {
    writeVersion("v1");
    ASSERT_EQ("ok", backup("src", u"", false));
    // Planted into the chunk folder: two upper-case GUID ".c" names, one of them in the "AB"
    // subfolder, which no index names and which must go. Also a text file, a lower-case GUID name
    // and a ".part" name, which must stay. Only files named in the chunk form are removed.
    const fs::path files = disk->getPath({FilesFolder, u"alice"}, {}).toUtf8();
    const auto plant = [&](const fs::path& relative, const std::string& bytes) {
        fs::create_directories((files / relative).parent_path());
        std::ofstream(files / relative, std::ios::binary) << bytes;
    };
    const std::vector<std::string> orphans = {"0123ABCD-0000-4000-8000-0000000000AB.c",
                                              "4567CDEF-0000-4000-8000-00000000CD12.c"};
    const std::vector<std::string> others = {"notes.txt", "0123abcd-0000-4000-8000-0000000000ab.c",
                                             "0123ABCD-0000-4000-8000-0000000000AB.c.part"};
    plant(fs::path("AB") / orphans[0], "orphan");
    plant(orphans[1], "orphan");
    for (const std::string& other : others) plant(other, "not ours");

    writeVersion("v2");
    ASSERT_EQ("ok", backup("src", u"", false));
    const std::vector<CString> left = chunkFiles();
    const std::set<CString> named = referencedChunks();
    for (const std::string& orphan : orphans)
        EXPECT_EQ(std::find(left.begin(), left.end(), CString::fromUtf8(orphan)), left.end()) << orphan;
    for (const std::string& other : others)
        EXPECT_NE(std::find(left.begin(), left.end(), CString::fromUtf8(other)), left.end()) << other;
    EXPECT_EQ(left.size(), named.size() + others.size());
    EXPECT_EQ(restored("out"), expectedFiles("v2"));
}

// The first writer is held at ChunksDurable, before any index file exists, which the assertion
// checks. A second backup is refused with the sharing-violation text, trimmed of trailing
// whitespace so the search can match. Once released, the first run completes: one record for src,
// twelve chunks, v1 restorable.
TEST_F(CrashSafeBackupTest, ASecondWriterIsRefusedAlsoBeforeTheFirstIndexExists) {
    writeVersion("v1");
    testsupport::ProcessSignal inside, goOn;
    testsupport::BackgroundChild first([&] {
        Index::setCommitStepHook([&](CommitStep step) {
            if (step != CommitStep::ChunksDurable) return;
            inside.post();
            goOn.wait(60000);
        });
        return backup("src", u"", false) == "ok" ? 0 : 1;
    });
    ASSERT_TRUE(inside.wait(60000));
    ASSERT_FALSE(std::filesystem::exists(indexPath().toUtf8()));
    const std::string refused = backup("src", u"", false);
    EXPECT_NE(refused.find(CString(getApiErrorText(ERROR_SHARING_VIOLATION)).TrimRight().toUtf8()), std::string::npos)
        << refused;
    goOn.post();
    EXPECT_EQ(first.wait(), 0);

    EXPECT_EQ(topRecordsNamed(tree.at("src")), 1);
    EXPECT_EQ(chunkFiles().size(), static_cast<size_t>(kFiles));
    EXPECT_EQ(restored("out"), expectedFiles("v1"));
}

}  // namespace
