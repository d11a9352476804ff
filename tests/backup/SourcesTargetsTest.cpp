/*
 * Exercises the sources the backup reads from and the targets it writes to: plain and temporary
 * files, memory, forward-only windows, the index file, and restore targets that write beside the
 * final name and then rename into place. The fixture installs a translator so error texts have a
 * known form, and points XDG_CACHE_HOME into the temporary tree so temporary files land there. The
 * restore tests use the platform flush hook to count flushes and to inject failures or folder
 * swaps at that moment. DurableRenames gathers renames into batches that are placed together.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <vector>

#include "backup/DurableRenames.h"
#include "backup/FileInputSource.h"
#include "backup/FileOutputTarget.h"
#include "backup/MemoryInputSource.h"
#include "backup/MemoryOutputTarget.h"
#include "backup/StorageIndexInputSource.h"
#include "backup/WrapForwardReadSource.h"
#include "platform/files/FileReplace.h"
#include "platform/text/TextTranslator.h"
#include "platform/time/FileTime.h"
#include "shared/ApiErrorText.h"
#include "support/ChildProcess.h"
#include "support/TestData.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const BYTE* bytesOf(const std::string& s) { return reinterpret_cast<const BYTE*>(s.data()); }

// Only ErrFileSystem gets a text; every other key comes back unchanged, so messages read "Cannot
// access <path>. <reason>".
class FileSystemTexts : public platform::TextTranslator {
public:
    CString translate(const CString& key) const override {
        return key == u"ErrFileSystem" ? CString(u"Cannot access %s. %s") : key;
    }
};

class SourcesAndTargets : public ::testing::Test {
protected:
    // The translator is process-wide, so the destructor clears it rather than leave a pointer to
    // the destroyed member.
    SourcesAndTargets() { platform::setTextTranslator(&texts_); }
    ~SourcesAndTargets() override { platform::setTextTranslator(nullptr); }

    testsupport::TempTree tree_;
    // Declared after tree_ because it uses tree_'s path, and members are built in declaration
    // order.
    testsupport::ScopedEnv cache_{"XDG_CACHE_HOME", (tree_ / "cache").string()};

private:
    FileSystemTexts texts_;
};

TEST_F(SourcesAndTargets, FileReadsEndExactlyAtTheEnd) {
    tree_.write("data.bin", "0123456789");
    FileInputSource source(tree_.at("data.bin"), u"");
    EXPECT_EQ(source.getName(), tree_.at("data.bin"));
    EXPECT_EQ(source.getSize(), 10u);  // opens it
    BYTE buffer[11] = {};
    // Reads 4 bytes at offset 6, giving "6789"; 5 bytes at offset 6 would end at 11, past the
    // 10-byte file.
    EXPECT_TRUE(source.read(buffer, 4, 6));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "6789");
    EXPECT_FALSE(source.read(buffer, 5, 6));
    EXPECT_FALSE(source.read(buffer, 1, ~uint64_t{0}));  // an offset that would wrap
    EXPECT_TRUE(source.read(buffer, 0, 10));
    EXPECT_EQ(source.getSize(), 10u);
    source.close();
    // A zero-byte read at offset 10 ends exactly at the end and succeeds, even after close.
    EXPECT_TRUE(source.read(buffer, 10, 0));
}

TEST_F(SourcesAndTargets, MissingFileNamesTheFileThenTheReason) {
    FileInputSource source(tree_.at("missing.bin"), u"shown");
    EXPECT_EQ(source.getName(), u"shown");
    try {
        BYTE byte;
        source.read(&byte, 1, 0);
        FAIL() << "no exception";
    } catch (const BackupInputSource::Exception& e) {
        // The message names the real path, not the shown name, and then the system's reason,
        // ending in CRLF.
        EXPECT_EQ(e.text, u"Cannot access " + tree_.at("missing.bin") +
                              u". The system cannot find the file specified.\r\n");
    }
}

TEST_F(SourcesAndTargets, TemporarySourceDeletesItsFile) {
    tree_.write("temp.bin", "abc");
    {
        TempFileInputSource source(tree_.at("temp.bin"), u"");
        BYTE buffer[3];
        EXPECT_TRUE(source.read(buffer, 3, 0));
    }
    EXPECT_FALSE(fs::exists(tree_ / "temp.bin"));
}

TEST(MemorySource, ReadsInsideItsBytesOnly) {
    const std::string data = "memory";
    MemoryInputSource source(bytesOf(data), data.size());
    BYTE buffer[6];
    EXPECT_TRUE(source.read(buffer, 6, 0));
    EXPECT_TRUE(source.read(buffer, 0, 6));
    EXPECT_FALSE(source.read(buffer, 1, 6));
    EXPECT_EQ(source.getName(), u"");
}

TEST(ForwardWindow, DeliversBlocksThenStops) {
    const std::string data = testsupport::noise(50000);
    MemoryInputSource inner(bytesOf(data), data.size());
    // A window of 40000 bytes from offset 5000; with 16384-byte reads it comes as 16384 + 16384 +
    // 7232, then readNext returns false with a count of 0.
    backup::WrapForwardReadSource window(&inner, 5000, 40000);
    EXPECT_TRUE(window.isSequential());
    std::vector<BYTE> buffer(16384);
    std::vector<uint64_t> counts;
    std::string collected;
    uint64_t count = 0;
    while (window.readNext(buffer.data(), buffer.size(), count)) {
        counts.push_back(count);
        collected.append(reinterpret_cast<char*>(buffer.data()), count);
    }
    EXPECT_EQ(counts, (std::vector<uint64_t>{16384, 16384, 7232}));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(collected, data.substr(5000, 40000));

    // A window over a sequential source passes its reads on.
    MemoryInputSource again(bytesOf(data), data.size());
    backup::WrapForwardReadSource innerWindow(&again, 0, 100);
    backup::WrapForwardReadSource outer(&innerWindow, 0, 10);
    EXPECT_TRUE(outer.readNext(buffer.data(), 64, count));
    EXPECT_EQ(count, 64u);  // the outer length is not consulted
}

TEST(ForwardWindow, RandomAccessIsAFatalError) {
    // Runs in a child process because the fatal error ends the process, with exit code 255 and the
    // logged line.
    const auto result = testsupport::runInChild([] {
        MemoryInputSource inner(nullptr, 0);
        backup::WrapForwardReadSource window(&inner, 0, 0);
        BYTE byte;
        window.read(&byte, 1, 0);
    });
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_NE(result.out.find("[ WrapForwardReadSource::read ] <error> logic error, call unavailable function"),
              std::string::npos);
}

// Test double of the realtime area's lock service: records the calls.
class TestRealtimeLockService : public RealtimeLockService {
public:
    void lockFileForRealtime(const CString& path) override { calls.push_back(u"lock " + path); }
    void unlockFileForRealtime(const CString& path) override { calls.push_back(u"unlock " + path); }
    std::vector<CString> calls;
};

TEST_F(SourcesAndTargets, EmptyWriteCreatesTheFileAndItsFolders) {
    TestRealtimeLockService locks;
    // The lock service is global; the test resets it to nullptr at the end so later tests do not
    // see this object.
    setRealtimeLockService(&locks);
    const CString name = tree_.at("a/b/empty.bin");
    {
        // With a lock service set, the target locks its path when it opens the file and unlocks it
        // only on destruction, not at close.
        FileOutputTarget target(name, u"", true);
        EXPECT_EQ(target.getName(), name);
        EXPECT_TRUE(target.write(nullptr, 0));
        EXPECT_TRUE(fs::exists(tree_ / "a/b/empty.bin"));
        target.close();
        EXPECT_EQ(locks.calls, std::vector<CString>{u"lock " + name});  // held until destruction
    }
    EXPECT_EQ(locks.calls, (std::vector<CString>{u"lock " + name, u"unlock " + name}));
    EXPECT_EQ(fs::file_size(tree_ / "a/b/empty.bin"), 0u);
    setRealtimeLockService(nullptr);
}

// A restored file takes its place with the stored mode, attributes and time,
// whether its folders are missing, a file is there already, or one takes the
// name while it is written; no sibling is left behind.
TEST_F(SourcesAndTargets, ARestoredFileTakesItsPlaceWithItsStoredState) {
    struct Case {
        const char* path;
        bool there;      // a file has the name before the restore begins
        bool meanwhile;  // one takes the name while the restore writes
        bool readOnly;
        mode_t mode;
    };
    const Case cases[] = {
        {"new/folders/plain.txt", false, false, false, 0644},
        {"new/folders/read-only.txt", false, false, true, 0444},
        {"replaced.txt", true, false, false, 0644},
        {"taken-meanwhile.txt", false, true, false, 0644},
    };
    // One FolderMaker is shared by every case, as a run shares it across its targets.
    const auto folders = std::make_shared<Util::FolderMaker>();
    // The stored time carries half a second, so the checks show that nanoseconds survive and that
    // the access time is set too.
    const FILETIME stored = platform::fileTimeFromTimespec({1500000000, 500000000});
    const std::string content = "restored bytes";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const fs::path path = tree_ / c.path;
        if (c.there) tree_.write(c.path, "was there");
        {
            RestoreFileOutputTarget target(tree_.at(c.path), u"", false);
            // The mask 022 is passed here; the expected 0644 is 0666 with those bits cleared, and
            // read-only also drops the write bits, giving 0444.
            target.shareRunState(folders, {}, 022, nullptr);
            target.setStoredState(c.readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL, stored);
            EXPECT_TRUE(target.write(bytesOf(content), content.size()));
            // Another file takes the final name between the write and the close; the restored file
            // must still end up with the name.
            if (c.meanwhile) tree_.write(c.path, "taken meanwhile");
            target.close();
        }
        // Looked at before the content is read, which may set the last access.
        struct stat st {};
        ASSERT_EQ(0, lstat(path.c_str(), &st));
        EXPECT_EQ(contentOf(path), content);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(st.st_mtim.tv_sec, 1500000000);
        EXPECT_EQ(st.st_mtim.tv_nsec, 500000000);
        EXPECT_EQ(st.st_atim.tv_sec, 1500000000);
        // No sibling whose name starts with "bvr" may be left in the folder.
        for (const auto& entry : fs::directory_iterator(path.parent_path()))
            EXPECT_FALSE(entry.path().filename().string().starts_with("bvr")) << entry.path();
    }
}

// A restored file takes its name only once a flush has put its data on the
// disk: alone, its own flush; in a batch, one flush for the whole batch. A
// flush that fails, or a batch never flushed, leaves every name as it was.
TEST_F(SourcesAndTargets, ARestoredFileTakesItsNameOnlyOverFlushedData) {
    struct Case {
        const char* name;
        size_t batch;  // 0: alone
        bool flushFails;
        bool placeAll;  // or the batch is dropped
        int flushes;
    };
    const Case cases[] = {
        {"alone", 0, false, false, 2},
        {"alone, the flush fails", 0, true, false, 2},
        {"in a batch", 2, false, true, 1},
        {"in a batch whose flush fails", 2, true, true, 1},
        {"in a batch never flushed", 3, false, false, 0},
    };
    const std::string content = "restored bytes";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = tree_ / c.name;
        const std::vector<fs::path> names = {folder / "new.txt", folder / "replaced.txt"};
        tree_.write(std::string(c.name) + "/replaced.txt", "was there");
        // Counts how many of the two names hold the restored bytes.
        const auto holdsRestored = [&] {
            return std::count_if(names.begin(), names.end(),
                                 [&](const fs::path& p) { return contentOf(p) == content; });
        };
        int flushes = 0;
        long early = 0;
        // At the k-th flush, early grows if k or more names already hold the restored bytes, which
        // means a name took its data without a flush before it. For the case alone: at flush 1 no
        // name holds it yet (0 < 1), and at flush 2 only the first does (1 < 2).
        platform::setFlushHook([&](const CString&) {
            // Each name that holds the restored bytes had a flush before.
            early += holdsRestored() >= ++flushes;
            return !c.flushFails;
        });
        std::vector<std::string> errors;
        {
            // In a batch of 2, both files fill the batch. In the batch of 3, never filled and
            // never placed, the whole batch is dropped at destruction.
            auto renames = c.batch ? std::make_unique<DurableRenames>(c.batch, ~uint64_t{0}) : nullptr;
            std::vector<std::unique_ptr<RestoreFileOutputTarget>> targets;
            for (const fs::path& name : names) {
                targets.push_back(
                    std::make_unique<RestoreFileOutputTarget>(CString::fromUtf8(name.string()), u"", false));
                targets.back()->shareRunState(std::make_shared<Util::FolderMaker>(), {}, 022, renames.get());
                targets.back()->write(bytesOf(content), content.size());
                try {
                    targets.back()->close();
                } catch (const BackupOutputTarget::Exception& e) {
                    errors.push_back(e.text.toUtf8());
                }
            }
            if (renames && c.placeAll) {
                renames->placeAll();
                for (const auto& target : targets) {
                    try {
                        target->checkPlaced();
                    } catch (const BackupOutputTarget::Exception& e) {
                        errors.push_back(e.text.toUtf8());
                    }
                }
            }
        }
        platform::setFlushHook({});
        EXPECT_EQ(flushes, c.flushes);
        EXPECT_EQ(early, 0);
        // Restored only when the flush succeeded, and either the file was alone or its batch was
        // placed.
        const bool restored = (c.batch == 0 || c.placeAll) && !c.flushFails;
        EXPECT_EQ(holdsRestored(), restored ? 2 : 0);
        EXPECT_EQ(fs::exists(names[0]), restored);
        EXPECT_EQ(contentOf(names[1]), restored ? content : "was there");
        // A failed flush gives one error per file, from close when the file is alone or from
        // checkPlaced in a batch.
        EXPECT_EQ(errors.size(), c.flushFails ? 2u : 0u);
        // Each error begins with "Cannot access " and a path inside the case's folder.
        for (const std::string& error : errors) EXPECT_EQ(error.rfind("Cannot access " + folder.string() + "/", 0), 0u);
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_FALSE(entry.path().filename().string().starts_with("bvr")) << entry.path();
    }
}

// A restored file never leaves the folder it is restored into through a
// link below it: one there when the file is opened fails the file, and the
// folder swapped for one before the rename keeps the file it was made in.
TEST_F(SourcesAndTargets, ARestoredFileNeverFollowsALinkBelowItsRoot) {
    struct Case {
        const char* name;
        bool linkAtOpen;  // else the folder is swapped for it at the flush
        bool inBatch;
        bool placed;     // where the folder went
        bool linkError;  // the file fails for the link
    };
    const Case cases[] = {
        {"a link when the file is opened", true, false, false, true},
        {"swapped before the rename", false, false, true, false},
        {"swapped before its batch's rename", false, true, true, false},
    };
    const std::string content = "restored bytes";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = tree_ / c.name;
        const fs::path outside = tree_ / (std::string(c.name) + " outside");
        fs::create_directories(outside);
        fs::create_directories(root / "sub");
        // Moves sub aside and puts a link to the outside folder in its place, so anything written
        // through that path would land outside.
        const auto swap = [&] {
            fs::rename(root / "sub", root / "aside");
            fs::create_directory_symlink(outside, root / "sub");
        };
        if (c.linkAtOpen) swap();
        // Swaps at the flush, unless the swap already happened before the file was opened.
        platform::setFlushHook([&](const CString&) {
            if (!fs::exists(root / "aside")) swap();
            return true;
        });
        std::string error;
        {
            DurableRenames renames(c.inBatch ? 1 : 2, ~uint64_t{0});
            RestoreFileOutputTarget target(CString::fromUtf8((root / "sub/f").string()), u"", false);
            target.shareRunState(std::make_shared<Util::FolderMaker>(), CString::fromUtf8(root.string()), 022,
                                 c.inBatch ? &renames : nullptr);
            try {
                target.write(bytesOf(content), content.size());
                target.close();
                renames.placeAll();
                target.checkPlaced();
            } catch (const BackupOutputTarget::Exception& e) {
                error = e.text.toUtf8();
            }
        }
        platform::setFlushHook({});
        // In every case nothing reaches the folder behind the link.
        EXPECT_TRUE(fs::is_empty(outside));
        // Swapped after the open, the file stays in the folder it was made in, now named aside;
        // with the link there at open, nothing is written.
        EXPECT_EQ(contentOf(root / "aside/f"), c.placed ? content : "");
        // The link failure is recognised by the system text for ERROR_CANT_RESOLVE_FILENAME.
        const std::string linkError = getApiErrorText(ERROR_CANT_RESOLVE_FILENAME).toUtf8();
        EXPECT_EQ(error.find(linkError) != std::string::npos, c.linkError) << error;
    }
}

// A run keeps its targets until it ends and its files wait for their batch:
// the folders they went to are not all held open meanwhile.
TEST_F(SourcesAndTargets, RestoredFilesInManyFoldersHoldFewDescriptors) {
    constexpr int kFolders = 300;
    const auto openDescriptors = [] {
        // Counts the entries in /proc/self/fd, the process's open descriptors on Linux.
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    const auto before = openDescriptors();
    const auto folders = std::make_shared<Util::FolderMaker>();
    const std::string content = "restored bytes";
    // A batch size of 301 is above the 300 files, so no batch fills during the loop and every
    // rename waits for placeAll.
    DurableRenames renames(kFolders + 1, ~uint64_t{0});
    std::vector<std::unique_ptr<RestoreFileOutputTarget>> targets;
    for (int i = 0; i < kFolders; ++i) {
        const fs::path name = tree_ / "out" / std::to_string(i) / "f";
        targets.push_back(std::make_unique<RestoreFileOutputTarget>(CString::fromUtf8(name.string()), u"", false));
        targets.back()->shareRunState(folders, tree_.at("out"), 022, &renames);
        targets.back()->write(bytesOf(content), content.size());
        targets.back()->close();
    }
    // 300 folders may hold fewer than 150 extra descriptors, both while the files wait and after
    // they are placed.
    EXPECT_LT(openDescriptors() - before, kFolders / 2);
    renames.placeAll();
    EXPECT_LT(openDescriptors() - before, kFolders / 2);
    for (const auto& target : targets) EXPECT_NO_THROW(target->checkPlaced());
    EXPECT_EQ(contentOf(tree_ / "out" / std::to_string(kFolders - 1) / "f"), content);
}

TEST_F(SourcesAndTargets, WritesAfterCloseAreRefused) {
    FileOutputTarget target(tree_.at("out.bin"), u"out", false);
    const std::string first = "first part";
    EXPECT_TRUE(target.write(bytesOf(first), first.size()));
    // lastWritten reports the byte count of the latest write.
    EXPECT_EQ(target.lastWritten(), first.size());
    target.close();
    // A write after close returns false and leaves the file as it was.
    EXPECT_FALSE(target.write(bytesOf(first), first.size()));
    EXPECT_EQ(contentOf(tree_ / "out.bin"), first);
}

TEST_F(SourcesAndTargets, AFailedWriteLeavesNoCutOffFile) {
    const fs::path path = tree_ / "big.bin";
    const CString name = tree_.at("big.bin");
    // Runs in a child process because the file-size limit and the signal setting apply to the
    // whole process. Exit 0 means the write threw and the file was removed, 2 means a cut-off file
    // remains, and 1 means no exception.
    const auto result = testsupport::runInChild([&] {
        // The file-size limit makes the kernel refuse the write part-way.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        FileOutputTarget target(name, u"", false);
        const std::string data = testsupport::noise(10000);
        try {
            target.write(bytesOf(data), data.size());
        } catch (const BackupOutputTarget::Exception& e) {
            _exit(fs::exists(path) ? 2 : 0);
        }
        _exit(1);
    });
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

TEST_F(SourcesAndTargets, TemporaryTargetLivesInTheTemporaryFolder) {
    CString name;
    {
        TempFileOutputTarget target;
        EXPECT_EQ(target.getName(), u"Temporary File");
        name = target.fileName();
        const std::string data = "temp";
        EXPECT_TRUE(target.write(bytesOf(data), data.size()));
        // The file's path begins with the cache folder set through XDG_CACHE_HOME.
        EXPECT_EQ(name.Find(tree_.at("cache")), 0) << name;
    }
    // The temporary file is removed when the target is destroyed.
    EXPECT_FALSE(fs::exists(name.toUtf8()));
}

TEST_F(SourcesAndTargets, IndexSourceReadsTheRawFile) {
    auto* index = new Index::FileStorageIndex(tree_.at("index_1.dat"), 1);
    StorageIndexInputSource source(index, true);
    EXPECT_EQ(source.getName(), u"index");
    const uint64_t size = source.getSize();
    ASSERT_GT(size, 0u);
    std::vector<BYTE> bytes(size);
    // The source gives the index file's raw bytes, and a read starting at its size fails.
    EXPECT_TRUE(source.read(bytes.data(), size, 0));
    EXPECT_FALSE(source.read(bytes.data(), 1, size));
    const std::string onDisk = contentOf(tree_ / "index_1.dat");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), onDisk);
}

TEST(MemoryTarget, KeepsEverythingInOrder) {
    MemoryOutputTarget target(u"icons");
    const std::string a = "ab", b = "cd";
    target.write(bytesOf(a), 2);
    target.write(bytesOf(b), 2);
    EXPECT_EQ(std::string(target.bytes().begin(), target.bytes().end()), "abcd");
    NullOutputTarget null(u"nothing");
    // The null target accepts writes and keeps nothing but its name.
    EXPECT_TRUE(null.write(bytesOf(a), 2));
    EXPECT_EQ(null.getName(), u"nothing");
}

}  // namespace
