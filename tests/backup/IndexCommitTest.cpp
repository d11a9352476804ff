// Compacting an index, replacing a storage's index file in one step, and the
// chunk file names an index refers to.
#include "backup/IndexCommit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "IndexFiles.h"
#include "TestItems.h"
#include "backup/ChunkFileNames.h"
#include "backup/DamagedIndexError.h"
#include "backup/FileChunk.h"
#include "backup/FileStorageIndex.h"
#include "platform/com/Com.h"
#include "platform/errors/Faults.h"
#include "platform/errors/LastError.h"
#include "platform/text/TextTranslator.h"
#include "shared/ApiErrorText.h"
#include "shared/BackupErrors.h"
#include "support/TestEnvironment.h"

using Index::CommitStep;
using Index::FileStorageIndex;
using iterator = FileStorageIndex::iterator;
namespace fs = std::filesystem;

namespace {

// Each test works in its own temporary tree with test item types registered, and TearDown clears
// the commit step hook so a hook holding one test's locals is never called by later code.
class IndexCommit : public ::testing::Test {
protected:
    void TearDown() override { Index::setCommitStepHook({}); }

    CString path(const char* name) const { return tree.at(name); }

    iterator addFile(FileStorageIndex& index, const iterator& parent, const char16_t* name, int64_t size,
                     const char16_t* chunkFile = nullptr) {
        // The item lives only during this call, so insert has to write its record before
        // returning; the returned iterator points at the new record.
        TestFileBackupItem item(name, nullptr);
        item.size = size;
        if (chunkFile) {
            item.chunk = new FileChunk;
            // Only files given a chunk file get a chunk, so the index bytes hold a chunk file name
            // only for those records.
            item.chunk->location.fileName = chunkFile;
        }
        return index.insert(parent, &item);
    }
    iterator addFolder(FileStorageIndex& index, const iterator& parent, const char16_t* name) {
        TestFolderBackupItem item(name, nullptr);
        return index.insert(parent, &item);
    }

    // A tree with records erased, outgrown and moved, as runs leave it.
    void writeWornIndex(const CString& name) {
        FileStorageIndex index(name, 1);
        const iterator root = index.root();
        const iterator folder = addFolder(index, root, u"/d");
        addFile(index, folder, u"/d/a", 1);
        const iterator b = addFile(index, folder, u"/d/b", 2);
        // /d/gone is erased right after insertion, so its bytes stay in the file as a deleted
        // record that compaction has to leave out.
        index.erase(addFile(index, folder, u"/d/gone", 3));
        addFile(index, root, u"/top", 4);
        // The longer name no longer fits b's record, which leaves an outgrown copy behind in the
        // file.
        TestFileBackupItem longer(u"/d/b-with-a-longer-name", nullptr);
        index.update(b, &longer);
        const iterator sub = addFolder(index, folder, u"/d/s");
        // /moved is inserted under the root and then moved under /d/s, so its live place differs
        // from where it was first linked.
        index.move(addFile(index, root, u"/moved", 5), sub);
    }

    // "<depth> <sign> <name> <data size>" for every record below the root,
    // in tree order.
    static std::vector<std::string> dump(FileStorageIndex& index) {
        std::vector<std::string> lines;
        std::function<void(const iterator&, int)> walk = [&](const iterator& parent, int depth) {
            for (iterator it = index.begin(parent); it != index.end(); ++it) {
                const DWORD sign = it.getSign();
                // The four sign bytes are copied as they lie in the DWORD, which gives the
                // readable "file" or "fldr" seen in the expected lines.
                lines.push_back(std::to_string(depth) + " " + std::string(reinterpret_cast<const char*>(&sign), 4) +
                                " " + it.getName().toUtf8());
                // Each child must name the folder it was reached from as its parent, so a wrong
                // parent link fails the dump.
                EXPECT_EQ(index.getParent(it), parent);
                walk(it, depth + 1);
            }
        };
        walk(index.root(), 0);
        return lines;
    }

    testsupport::TempTree tree;
    TestItemRegistration registration;
};

TEST_F(IndexCommit, CompactionKeepsTheLiveTreeAndDropsEverythingElse) {
    writeWornIndex(path("worn"));
    {
        FileStorageIndex worn(path("worn"), 0);
        worn.compactTo(path("compact"));
        FileStorageIndex compact(path("compact"), 0);
        // Children come in link order, newest first: /top was inserted after /d, and /d/s after
        // /d/b and /d/a.
        EXPECT_EQ(dump(compact), (std::vector<std::string>{"0 file /top", "0 fldr /d", "1 fldr /d/s", "2 file /moved",
                                                           "1 file /d/b-with-a-longer-name", "1 file /d/a"}));
        EXPECT_EQ(dump(compact), dump(worn));
        EXPECT_LT(compact.getFileSize(), worn.getFileSize());
        std::unique_ptr<TestFileBackupItem> top(compact.find(u"/top").createItemAs<TestFileBackupItem>(nullptr));
        ASSERT_TRUE(top);
        EXPECT_EQ(top->size, 4);
        // A find path joins one name per level with "|", so this reaches /moved through /d and
        // /d/s.
        EXPECT_EQ(compact.getParent(compact.find(u"/d|/d/s|/moved")), compact.find(u"/d|/d/s"));
    }
    // Nothing but live records: no "rdel" sign anywhere, no outgrown copy.
    const std::string bytes = testindex::readAll(tree / "compact");
    EXPECT_EQ(bytes.find("rdel"), std::string::npos);
    // Names are stored as UTF-16, so the erased name is searched for as "gone" with a zero byte
    // after each letter.
    EXPECT_EQ(bytes.find(std::string("g\0o\0n\0e\0", 8)), std::string::npos);
    // And the compacted file takes writes as any index does.
    FileStorageIndex writable(path("compact"), 1);
    addFile(writable, writable.find(u"/d"), u"/d/new", 6);
    EXPECT_FALSE(writable.find(u"/d|/d/new").isEnd());
}

TEST_F(IndexCommit, CompactingADamagedTreeFailsAndLeavesNoFile) {
    writeWornIndex(path("worn"));
    // The root's first child pointing into the middle of a record.
    testindex::patch32(tree / "worn", testindex::kFirstChild, 50);
    FileStorageIndex worn(path("worn"), 0);
    EXPECT_THROW(worn.compactTo(path("compact")), Index::DamagedIndexError);
    EXPECT_FALSE(fs::exists(tree / "compact"));
}

TEST_F(IndexCommit, ReplacingPassesItsStepsAndLeavesOnlyTheNewIndex) {
    writeWornIndex(path("working"));
    tree.write("index_1.dat", "old");
    std::vector<CommitStep> steps;
    Index::setCommitStepHook([&](CommitStep step) {
        steps.push_back(step);
        if (step == CommitStep::IndexWritten) {
            // At IndexWritten the new file is written but not yet renamed, so the old index must
            // still read "old".
            EXPECT_EQ(testindex::readAll(tree / "index_1.dat"), "old");
        }
    });
    FileStorageIndex working(path("working"), 1);
    Index::replaceIndexFile(working, path("index_1.dat"));
    EXPECT_EQ(steps, (std::vector<CommitStep>{CommitStep::IndexWritten, CommitStep::IndexReplaced}));
    // After IndexReplaced no ".new" file is left; its content now sits under the index's own name.
    EXPECT_FALSE(fs::exists(tree / "index_1.dat.new"));
    FileStorageIndex committed(path("index_1.dat"), 0);
    EXPECT_EQ(dump(committed), dump(working));
}

TEST_F(IndexCommit, AFailureBeforeTheRenameKeepsTheOldIndex) {
    writeWornIndex(path("working"));
    tree.write("index_1.dat", "old");
    // A stale file of a commit killed earlier is simply overwritten.
    tree.write("index_1.dat.new", "stale");
    // Throwing at IndexWritten stands for a failure between writing the new file and renaming it;
    // replaceIndexFile must turn it into a CriticalMediaError, remove the ".new" file and keep the
    // old index.
    Index::setCommitStepHook([](CommitStep step) {
        if (step == CommitStep::IndexWritten) throw std::runtime_error("flush failed");
    });
    FileStorageIndex working(path("working"), 1);
    EXPECT_THROW(Index::replaceIndexFile(working, path("index_1.dat")), CriticalMediaError);
    EXPECT_EQ(testindex::readAll(tree / "index_1.dat"), "old");
    EXPECT_FALSE(fs::exists(tree / "index_1.dat.new"));
}

// A compaction whose file cannot be flushed, as on a full disk, says why in
// the system's words; the replacement names the index as well.
TEST_F(IndexCommit, ACompactionThatCannotWriteGivesTheSystemText) {
    // The system's own text for a full disk, which both rows must carry.
    const CString full = getApiErrorText(ERROR_DISK_FULL);
    writeWornIndex(path("working"));
    FileStorageIndex working(path("working"), 0);
    struct Row {
        const char* name;
        std::function<void()> action;
        CString text;
    };
    const std::vector<Row> rows = {
        {"compaction", [&] { working.compactTo(path("compact")); }, full},
        {"replacement", [&] { Index::replaceIndexFile(working, path("index_1.dat")); },
         FormatString(platform::translateText(u"ErrFileSystem"), path("index_1.dat"), full)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // While this fault is alive, every FlushFileBuffers call fails with the disk-full code,
        // for this row only.
        const platform::faults::ScopedFault fault("FlushFileBuffers",
                                                  platform::faults::Rule::always(HRESULT_FROM_WIN32(ERROR_DISK_FULL)));
        // A row may report through either exception type, so both are caught and compared with the
        // same expected text.
        try {
            row.action();
            ADD_FAILURE() << "no error";
        } catch (const CriticalMediaError& error) {
            EXPECT_EQ(error.text, row.text);
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(CString::fromUtf8(error.what()), row.text);
        }
    }
    // Neither failed write leaves its output or its ".new" file behind.
    EXPECT_FALSE(fs::exists(tree / "compact"));
    EXPECT_FALSE(fs::exists(tree / "index_1.dat.new"));
}

TEST_F(IndexCommit, ChunkFileNamesAreFoundAnywhereInTheIndexBytes) {
    struct Case {
        const char16_t* name;
        bool isChunk;
    } cases[] = {
        {u"0123ABCD-0000-4F00-8000-00000000FFFF.c", true},
        {u"0123abcd-0000-4f00-8000-00000000ffff.c", false},  // another naming
        {u"0123ABCD-0000-4F00-8000-00000000FFFF.cc", false},
        {u"0123ABCD00000-4F00-8000-00000000FFFF.c", false},
        {u"brimvel.label", false},
        {u"", false},
    };
    // Only the uppercase form with a ".c" suffix counts: lowercase, a second "c", a missing dash,
    // another name and the empty name are all rejected.
    for (const Case& c : cases) EXPECT_EQ(Index::isChunkFileName(c.name), c.isChunk) << CString(c.name).toUtf8();

    // Enough records that names fall on the borders of the blocks read.
    FileStorageIndex index(path("index"), 1);
    std::set<CString> named;
    for (int i = 0; i < 30000; ++i) {
        CString chunk;
        // For example, i = 1 gives "00000001-0000-4000-8000-000000000007.c"; each name is distinct
        // and is registered as expected.
        chunk.Format(u"%08X-0000-4000-8000-%012X.c", i, i * 7);
        named.insert(chunk);
        addFile(index, index.root(), u"/f", i, chunk.GetString());
    }
    // 2u << 20 is 2,097,152 bytes.
    ASSERT_GT(index.getFileSize(), 2u << 20);
    const Index::ChunkFileSet found = Index::referencedChunkFiles(index);
    std::set<CString> foundNames;
    // Turning each key back into a name and comparing sets shows that every written name was found
    // and nothing else was.
    for (const Guid::Bytes& key : found) foundNames.insert(Index::chunkFileName(key));
    EXPECT_EQ(foundNames, named);
    // None of the cases was ever written, so none is found, not even the one with a valid form.
    for (const Case& c : cases) EXPECT_FALSE(found.contains(c.name)) << CString(c.name).toUtf8();
    EXPECT_TRUE(found.contains(*named.begin()));
}

}  // namespace
