/*
 * Exercises FileStorageIndex, a file of linked item records that begins with a 48-byte root
 * record, with new records placed after it. The tests cover opening and sharing modes, the exact
 * bytes of a record, lookup by path, in-place and relocating updates, erase and move, iterators
 * carried between indexes, block caching in private copies, failing reads and writes, and the 4
 * GiB limit. The fixture installs TestIndexTexts as the platform translator for each test, so open
 * errors read as full sentences. errorOf turns whatever an action throws into one comparable
 * string, and byte checks read the index file itself through readAll, read32 and withChecks.
 */
#include "backup/FileStorageIndex.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>

#include "Bytes.h"
#include "IndexFiles.h"
#include "TestItems.h"
#include "platform/errors/LastError.h"
#include "platform/files/FileApi.h"
#include "platform/text/TextTranslator.h"
#include "shared/ApiErrorText.h"
#include "shared/BackupErrors.h"
#include "support/ChildProcess.h"
#include "support/TestEnvironment.h"

using Index::FileStorageIndex;
using iterator = FileStorageIndex::iterator;
using namespace testindex;
namespace fs = std::filesystem;

namespace {

// Gives the format text only for ErrIndexOpen and hands every other key back unchanged, so the
// remaining messages compare as their bare keys.
class TestIndexTexts : public platform::TextTranslator {
public:
    CString translate(const CString& key) const override {
        return key == u"ErrIndexOpen" ? CString(u"Cannot open the storage index file %s. %s") : key;
    }
};

// Yields "BackupError: " plus the error text for a BackupError, what() for any other
// std::exception, and "no exception" when the action returns normally. BackupError is caught
// first, so it keeps its prefix even if it also derives from std::exception. Exceptions of other
// types pass through to the test.
std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const BackupError& e) {
        return "BackupError: " + e.text.toUtf8();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no exception";
}

class StorageIndex : public ::testing::Test {
protected:
    // texts is a member, so it outlives every index a test opens. TearDown clears the global
    // pointer before that member is destroyed.
    void SetUp() override { platform::setTextTranslator(&texts); }
    void TearDown() override { platform::setTextTranslator(nullptr); }

    // file() and name() name the same "index" file in the temporary tree: one as a filesystem path
    // for byte checks, the other as the CString the index takes.
    fs::path file() const { return tree / "index"; }
    CString name() const { return tree.at("index"); }

    // A file item record with a size that makes its data 12 bytes long.
    iterator addFile(FileStorageIndex& index, const iterator& parent, const char16_t* path, int64_t size = 0) {
        // The item lives only for the call. The returned iterator stays usable afterwards, so it
        // refers to the record written into the file, not to the item.
        TestFileBackupItem item(path, nullptr);
        item.size = size;
        return index.insert(parent, &item);
    }
    iterator addFolder(FileStorageIndex& index, const iterator& parent, const char16_t* path) {
        TestFolderBackupItem item(path, nullptr);
        return index.insert(parent, &item);
    }
    std::vector<CString> childNames(FileStorageIndex& index, const iterator& parent) {
        std::vector<CString> names;
        // Follows the sibling links from the first child to end(), so names come out in list
        // order, which is newest first.
        for (iterator it = index.begin(parent); it != index.end(); ++it) names.push_back(it.getName());
        return names;
    }

    testsupport::TempTree tree;
    TestIndexTexts texts;
    TestItemRegistration registration;
};

// The expected bytes of a fresh file: the "root" tag, 40 zero bytes and "rend", 4 + 40 + 4 = 48
// bytes, with withChecks filling in the check fields.
const std::string kRootRecord = withChecks("root" + std::string(40, '\0') + "rend");

}  // namespace

TEST_F(StorageIndex, NewFileIsExactlyTheRoot) {
    {
        // Mode 1 creates the missing file. It then holds only the root at offset 0, with no
        // children, no parent and no item behind it.
        FileStorageIndex index(name(), 1);
        const iterator root = index.find(u"");
        EXPECT_EQ(root, index.root());
        EXPECT_EQ(root.getOffset(), 0u);
        EXPECT_EQ(index.begin(root), index.end());
        EXPECT_EQ(index.getParent(root), index.end());
        EXPECT_EQ(index.getFileSize(), 48u);
        EXPECT_EQ(root.createItem(nullptr), nullptr);
    }
    // Checked after the index is closed, so the file holds exactly the root record.
    EXPECT_EQ(readAll(file()), kRootRecord);
    // Opening it again adds nothing.
    FileStorageIndex again(name(), 2);
    // Opening in mode 2 leaves the 48 bytes as they are.
    EXPECT_EQ(readAll(file()), kRootRecord);
}

TEST_F(StorageIndex, OpenFailures) {
    // Mode 3 and an empty name are refused by the constructor before any file is touched. The
    // texts are compared exactly as thrown.
    EXPECT_EQ(errorOf([&] { FileStorageIndex(name(), 3); }), "[ FileStorageIndex::FileStorageIndex ] wrong acess mode");
    EXPECT_EQ(errorOf([&] { FileStorageIndex(CString(), 1); }), "[ FileStorageIndex::FileStorageIndex ] empty file name");
    // Reading a missing index neither creates it nor pretends it is empty.
    EXPECT_EQ(errorOf([&] { FileStorageIndex(name(), 0); }),
              "BackupError: Cannot open the storage index file " + name().toUtf8() + ". " +
                  getApiErrorText(ERROR_FILE_NOT_FOUND).toUtf8());
    EXPECT_FALSE(fs::exists(file()));
    // An existing empty file opened for reading cannot get its root.
    tree.write("index");
    FileStorageIndex index(name(), 0);
    // Compared through translateText so the check follows whatever the translator returns for this
    // key.
    const std::string damaged = platform::translateText(u"ErrIndexDamaged").toUtf8();
    EXPECT_EQ(errorOf([&] { index.find(u"x"); }), damaged);
    EXPECT_EQ(errorOf([&] { index.root(); }), damaged);
}

TEST_F(StorageIndex, InsertedRecordsListNewestFirst) {
    FileStorageIndex index(name(), 1);
    const iterator root = index.root();
    const iterator first = addFile(index, root, u"/a", 1);
    // The first record starts right after the 48-byte root. Each of these records is 61 bytes: a
    // 44-byte header, "/a" as 4 bytes of UTF-16, 9 data bytes and the 4-byte "rend". That places
    // /b at 109 and /c at 170.
    EXPECT_EQ(first.getOffset(), 48u);
    addFile(index, root, u"/b");
    addFile(index, root, u"/c");
    EXPECT_EQ(childNames(index, root), (std::vector<CString>{u"/c", u"/b", u"/a"}));

    // The first record as it lies in the file.
    const std::string bytes = readAll(file());
    const std::string data = testbytes::fromHex("01 00 00 00 00 00 00 00 00");
    std::string header = "file";
    // Ten little-endian DWORDs follow the 4-byte tag, making 44 header bytes. The last two, 4 and
    // 9, match the name's 4 bytes and the data's 9 bytes.
    for (const DWORD field : {0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 4u, 9u})
        for (int i = 0; i < 4; ++i) header.push_back(static_cast<char>(field >> (8 * i)));
    // New records go in at the head of the list, so the older /a gets a previous link to /b at
    // 109. Only the low byte is set, because 109 fits in it and the other three bytes are zero.
    header[kPrevious] = static_cast<char>(48 + 61);  // the second record lies behind the first
    EXPECT_EQ(bytes.substr(48, 44 + 4 + 9 + 4), withChecks(header + std::string("/\0a\0", 4) + data + "rend"));
    // The root's first-child field points at /c, 48 + 2 × 61 = 170, the newest record.
    EXPECT_EQ(read32(file(), kFirstChild), 48u + 2 * 61u);
    EXPECT_EQ(index.getParent(first), root);

    std::unique_ptr<StorableItem> item(first.createItem(nullptr));
    auto* fileItem = dynamic_cast<TestFileBackupItem*>(item.get());
    ASSERT_NE(fileItem, nullptr);
    EXPECT_EQ(fileItem->path, u"/a");
    EXPECT_EQ(fileItem->size, 1);
    EXPECT_EQ(first.getSign(), FileItemType);
    EXPECT_EQ(first.getItemType(), FileItemType);
    // createItemAs yields null when the stored item is not of the requested type, and an item when
    // the requested type is a base of it.
    std::unique_ptr<TestFolderBackupItem> notFolder(first.createItemAs<TestFolderBackupItem>(nullptr));
    EXPECT_EQ(notFolder, nullptr);
    std::unique_ptr<BackupItem> asBase(first.createItemAs<BackupItem>(nullptr));
    EXPECT_NE(asBase, nullptr);
}

TEST_F(StorageIndex, FindAndFindFrom) {
    FileStorageIndex index(name(), 1);
    const iterator root = index.root();
    const iterator x = addFile(index, root, u"x");
    const iterator y = addFile(index, x, u"y");
    const iterator other = addFile(index, root, u"other");
    const iterator y2 = addFile(index, other, u"y");
    const iterator lower = addFile(index, root, u"a.txt");
    const iterator upper = addFile(index, root, u"A.txt");
    const iterator data = addFolder(index, root, u"/data");
    const iterator inData = addFile(index, data, u"/data/f.txt");
    const iterator dat = addFolder(index, root, u"/dat");
    addFile(index, dat, u"/dat/g.txt");
    // A tree of folder records named by full paths, from "/" down.
    const iterator system = addFile(index, root, u"system");
    const iterator slash = addFolder(index, system, u"/");
    const iterator home = addFolder(index, slash, u"/home");
    const iterator inHome = addFile(index, home, u"/home/h.txt");
    const iterator sub = addFile(index, inHome, u"sub");

    struct Case {
        const char16_t* path;
        iterator expected;
    };
    // Paths are split at '|' and a leading '|' is allowed. "*" takes the first child in list
    // order. A name containing '/' is reached through folder records whose name plus "/" is a
    // prefix of it. End is returned wherever any step finds nothing.
    const Case cases[] = {
        {u"", root},
        {u"x|y", y},
        {u"|x|y", y},
        {u"X|y", index.end()},  // names compare exactly
        {u"a.txt", lower},
        {u"A.txt", upper},
        {u"*|y", y2},  // the root's children in list order: newest first
        {u"*", system},
        {u"/data/f.txt", inData},
        {u"/data/missing", index.end()},
        {u"/dat/f.txt", index.end()},  // "/dat" + "/" is no prefix of it
        {u"/data", data},
        {u"system|/home/h.txt", inHome},  // through "/" (not "//") and "/home"
        {u"system|/home/h.txt|sub", sub},
        {u"system|/", slash},
        {u"system|/elsewhere", index.end()},
        {u"nothing", index.end()},
    };
    // The path is streamed into the failure message so a failing case can be told apart.
    for (const Case& c : cases) EXPECT_EQ(index.find(c.path), c.expected) << CString(c.path);
    EXPECT_EQ(index.findFrom(x, u"y"), y);
    // findFrom starts below the given record, and an empty path returns that record itself.
    EXPECT_EQ(index.findFrom(x, u""), x);
    // The search stops at the first match even when the rest is not below it.
    EXPECT_EQ(index.find(u"x|nothing"), index.end());
}

TEST_F(StorageIndex, GetContent) {
    FileStorageIndex index(name(), 1);
    const iterator root = index.root();
    const iterator olderA = addFile(index, root, u"a");
    addFile(index, root, u"A");
    addFile(index, root, u"a");
    // The stale entry checks that getContent clears the map first.
    std::map<CString, iterator> content{{u"stale", root}};
    index.getContent(root, content);
    // "a" and "A" are distinct keys. Of the two records named "a", the map keeps the one inserted
    // first, which comes last in the newest-first walk.
    ASSERT_EQ(content.size(), 2u);
    EXPECT_EQ(content[u"a"], olderA);
    // end() as parent gives an empty map rather than an error.
    index.getContent(index.end(), content);
    EXPECT_TRUE(content.empty());
}

TEST_F(StorageIndex, UpdateInPlaceAndRelocated) {
    FileStorageIndex index(name(), 1);
    const iterator root = index.root();
    addFile(index, root, u"/first");
    const iterator middle = addFile(index, root, u"/middle", 5);
    addFile(index, root, u"/last");
    const iterator child = addFile(index, middle, u"/middle/child");

    TestFileBackupItem same(u"/middle", nullptr);
    same.size = 6;
    // The size changes from 5 to 6 and the name /mid is shorter than /middle. Both updates fit in
    // the old space, so the record keeps its offset and the iterator still reads the new name.
    EXPECT_EQ(index.update(middle, &same), middle);
    TestFileBackupItem shorter(u"/mid", nullptr);
    EXPECT_EQ(index.update(middle, &shorter), middle);
    EXPECT_EQ(middle.getName(), u"/mid");

    TestFileBackupItem longer(u"/middle-grown", nullptr);
    longer.chunk = makeChunk(u"a.c", 7);
    // A longer name plus a chunk no longer fit, so the record is written at a new offset. The old
    // place is tagged "rdel".
    const iterator moved = index.update(middle, &longer);
    EXPECT_NE(moved.getOffset(), middle.getOffset());
    EXPECT_EQ(read32(file(), middle.getOffset()), makeTypeCode("rdel"));
    // The moved record keeps its place in the sibling list, between /last and /first.
    EXPECT_EQ(childNames(index, root), (std::vector<CString>{u"/last", u"/middle-grown", u"/first"}));
    // The child follows its parent.
    EXPECT_EQ(index.getParent(child), moved);
    EXPECT_EQ(index.find(u"/middle-grown|/middle/child"), child);

    // Relocating the child afterwards keeps it linked below the new parent.
    TestFileBackupItem grownChild(u"/middle/child/with a much longer name", nullptr);
    // Relocating a child redirects its parent's child link to the child's new offset.
    const iterator movedChild = index.update(child, &grownChild);
    EXPECT_NE(movedChild, child);
    EXPECT_EQ(childNames(index, moved), (std::vector<CString>{u"/middle/child/with a much longer name"}));
    EXPECT_EQ(index.getParent(movedChild), moved);

    std::unique_ptr<StorableItem> back(moved.createItem(nullptr));
    auto* item = dynamic_cast<TestFileBackupItem*>(back.get());
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->chunk, nullptr);
    EXPECT_EQ(item->chunk->location.fileName, u"a.c");
    // The superseded copy is no item any more.
    EXPECT_EQ(middle.createItem(nullptr), nullptr);
}

TEST_F(StorageIndex, EraseAndMove) {
    FileStorageIndex index(name(), 1);
    const iterator root = index.root();
    const iterator a = addFile(index, root, u"a");
    const iterator b = addFile(index, root, u"b");
    const iterator c = addFile(index, root, u"c");

    // Erasing the head moves the parent's first child to b and clears b's previous link to 0.
    index.erase(c);  // the first child
    EXPECT_EQ(index.begin(root), b);
    EXPECT_EQ(read32(file(), b.getOffset() + kPrevious), 0u);
    EXPECT_EQ(read32(file(), c.getOffset()), makeTypeCode("rdel"));
    EXPECT_EQ(childNames(index, root), (std::vector<CString>{u"b", u"a"}));

    // move keeps the record where it is in the file and only relinks it, so the same iterator
    // comes back. It leaves the root's list and becomes b's only child.
    EXPECT_EQ(index.move(a, b), a);
    EXPECT_EQ(childNames(index, root), (std::vector<CString>{u"b"}));
    EXPECT_EQ(childNames(index, b), (std::vector<CString>{u"a"}));
    EXPECT_EQ(index.getParent(a), b);
    EXPECT_EQ(index.find(u"b|a"), a);

    const iterator d = addFile(index, root, u"d");
    // A moved record goes to the head of its new parent's list, before a.
    index.move(d, b);
    EXPECT_EQ(childNames(index, b), (std::vector<CString>{u"d", u"a"}));
    index.erase(a);  // the last child
    EXPECT_EQ(childNames(index, b), (std::vector<CString>{u"d"}));
    // Erasing the last child clears the next link of the child before it.
    EXPECT_EQ(read32(file(), d.getOffset() + kNext), 0u);

    // The root can be neither erased, moved nor replaced, and update needs an item. After all
    // these refusals the file still starts with the root tag.
    EXPECT_EQ(errorOf([&] { index.erase(root); }), "[ FileStorageIndex::erase ] try to delete root record");
    EXPECT_EQ(errorOf([&] { index.move(root, b); }), "[ FileStorageIndex::move ] try to move root record");
    TestFileBackupItem item(u"an item cannot take the root's place", nullptr);
    EXPECT_EQ(errorOf([&] { index.update(root, &item); }), "[ FileStorageIndex::update ] try to update root record");
    EXPECT_EQ(errorOf([&] { index.update(b, nullptr); }), "[ FileStorageIndex::update ] e == NULL");
    EXPECT_EQ(readAll(file()).substr(0, 4), "root");
}

TEST_F(StorageIndex, IteratorsAcrossCopies) {
    iterator saved;
    {
        FileStorageIndex index(name(), 1);
        addFile(index, index.root(), u"a");
        saved = addFile(index, index.root(), u"b");
    }
    fs::copy_file(file(), tree / "copy");
    FileStorageIndex original(name(), 0);
    FileStorageIndex copy(tree.at("copy"), 0, true);
    // getIterator carries an iterator from another index to the same offset in this one. The
    // result is a distinct handle, so it does not compare equal to the original iterator.
    const iterator inCopy = copy.getIterator(original.find(u"b"));
    EXPECT_EQ(inCopy.getOffset(), saved.getOffset());
    EXPECT_EQ(inCopy.getName(), u"b");
    EXPECT_NE(inCopy, original.find(u"b"));  // another handle
    // end() maps to this index's end().
    EXPECT_EQ(copy.getIterator(copy.end()), copy.end());

    char bytes[4];
    EXPECT_TRUE(original.ReadData(bytes, 4, 0));
    EXPECT_EQ(std::string(bytes, 4), "root");
    // Reading 4 bytes from 2 bytes before the end would run past it, so ReadData returns false
    // instead of a partial read.
    EXPECT_FALSE(original.ReadData(bytes, 4, original.getFileSize() - 2));
}

TEST_F(StorageIndex, DeleteOnCloseCopy) {
    { FileStorageIndex original(name(), 1); }
    fs::copy_file(file(), tree / "copy");
    { FileStorageIndex copy(tree.at("copy"), 1, true); }
    EXPECT_FALSE(fs::exists(tree / "copy"));
    EXPECT_TRUE(fs::exists(file()));
}

TEST_F(StorageIndex, ManyReadersOrOneWriter) {
    const std::string busy = "BackupError: Cannot open the storage index file " + name().toUtf8() + ". " +
                             getApiErrorText(ERROR_SHARING_VIOLATION).toUtf8();
    {
        // While a mode 1 writer is open, both mode 0 and mode 2 are refused with the
        // sharing-violation text. Any number of mode 0 readers can share the file, but they keep a
        // writer out.
        FileStorageIndex writer(name(), 1);
        EXPECT_EQ(errorOf([&] { FileStorageIndex(name(), 0); }), busy);
        EXPECT_EQ(errorOf([&] { FileStorageIndex(name(), 2); }), busy);
    }
    FileStorageIndex reader(name(), 0);
    FileStorageIndex secondReader(name(), 0);
    EXPECT_EQ(errorOf([&] { FileStorageIndex(name(), 1); }), busy);
    // Another process is refused the same way.
    const auto child = testsupport::runInChild([&] {
        // The child process resets the translator, so only the exception type matters there. Exit
        // code 7 shows the constructor threw CriticalGeneralError.
        platform::setTextTranslator(nullptr);
        try {
            FileStorageIndex writer(name(), 1);
        } catch (const CriticalGeneralError&) {
            _exit(7);
        }
    });
    EXPECT_EQ(child.exitCode, 7);
}

// A reader goes through cached blocks: records that cross a block's end, a
// record larger than a block and walks that leave a block and come back read
// what the writer wrote.
TEST_F(StorageIndex, ReaderSeesWhatTheWriterWrote) {
    std::vector<CString> written;
    {
        FileStorageIndex writer(name(), 1);
        const iterator folder = addFolder(writer, writer.root(), u"/f");
        for (int i = 0; i < 3000; ++i) {
            written.push_back(FormatString(u"/f/file %d with a name long enough to cross blocks", i));
            addFile(writer, folder, written.back().GetString(), i);
        }
        // A name of 40000 UTF-16 characters takes 80000 bytes, more than the 64 KiB the size
        // assertion counts per block.
        written.push_back(CString(std::u16string(40000, u'x')));
        addFile(writer, folder, written.back().GetString(), 3000);
        ASSERT_GT(writer.getFileSize(), 4u * 64 * 1024);
    }
    // Reversed because the folder lists its children newest first.
    std::reverse(written.begin(), written.end());
    FileStorageIndex reader(name(), 0);
    const iterator folder = reader.find(u"/f");
    std::vector<CString> read;
    // The last record was added with size 3000 and each earlier one with one less, so the walk
    // counts down from 3000.
    int64_t expectedSize = 3000;
    for (iterator it = reader.begin(folder); !it.isEnd(); ++it) {
        read.push_back(it.getName());
        std::unique_ptr<TestFileBackupItem> item(it.createItemAs<TestFileBackupItem>(nullptr));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->size, expectedSize--);
        EXPECT_EQ(reader.getParent(it), folder);
    }
    EXPECT_EQ(read, written);
}

// A private working copy keeps what is written in cached blocks and writes
// a block out only when another needs its place: more records than the cache
// holds, records moved by a grown update and erased ones must read back and
// compact exactly as in an index written straight into its file.
TEST_F(StorageIndex, APrivateCopyHoldsWhatAFileWrittenThroughHolds) {
    // Both indexes receive the same operations, so their compacted files can be compared byte for
    // byte. Some erased records were relocated first: 14 is both a multiple of 7 and 3 plus 11, so
    // files[14] already holds the moved copy when it is erased.
    const auto fill = [&](FileStorageIndex& index) {
        const iterator folder = addFolder(index, index.root(), u"/f");
        std::vector<iterator> files;
        for (int i = 0; i < 20000; ++i)
            files.push_back(addFile(index, folder, FormatString(u"/f/file %d with a longer name", i).GetString(), i));
        for (int i = 0; i < 20000; i += 7) {
            TestFileBackupItem grown(FormatString(u"/f/file %d renamed to something longer still", i).GetString(), nullptr);
            files[i] = index.update(files[i], &grown);
        }
        for (int i = 3; i < 20000; i += 11) index.erase(files[i]);
        ASSERT_GT(index.getFileSize(), 2u << 20);
        // The erased indices are 3, 14, …, 19990, which is (20000 − 3 + 10) / 11 = 1818 records.
        EXPECT_EQ(childNames(index, folder).size(), 20000u - (20000 - 3 + 10) / 11);
    };
    {
        FileStorageIndex through(name(), 1);
        fill(through);
        // Each index is compacted before it closes. Only the compacted files are compared, and the
        // private copy is deleted on close.
        through.compactTo(tree.at("through.compact"));
    }
    {
        FileStorageIndex privateCopy(tree.at("private"), 1, true);
        fill(privateCopy);
        privateCopy.compactTo(tree.at("private.compact"));
    }
    EXPECT_FALSE(fs::exists(tree / "private"));
    EXPECT_EQ(readAll(tree / "private.compact"), readAll(tree / "through.compact"));
}

// A private copy writes its blocks out only when others need their place: a
// block that cannot be written then (a full disk) fails the write that
// pushed it out, so the save that writes the copy fails and keeps the old
// index, instead of compacting a copy with holes.
TEST_F(StorageIndex, APrivateCopyThatCannotWriteABlockOutFails) {
    const auto result = testsupport::runInChild([&] {
        // With SIGXFSZ ignored, exceeding RLIMIT_FSIZE makes the write fail with an error instead
        // of ending the process.
        signal(SIGXFSZ, SIG_IGN);
        FileStorageIndex copy(tree.at("private"), 1, true);
        const iterator folder = addFolder(copy, copy.root(), u"/f");
        const rlimit limit{64 * 1024, 64 * 1024};
        // The 64 KiB limit is set only after the folder exists, so the cache fills freely until a
        // block has to be written out.
        setrlimit(RLIMIT_FSIZE, &limit);
        for (int i = 0; i < 100000; ++i) {
            const std::string error = errorOf([&] {
                addFile(copy, folder, FormatString(u"/f/file %d with a longer name", i).GetString(), i);
            });
            if (error == "no exception") continue;
            // Exit 0 only for a "can't write" error. Exit 2 means some other error, and exit 1
            // that 100000 inserts never hit the limit.
            _exit(error.find("can't write") != std::string::npos ? 0 : 2);
        }
        _exit(1);
    });
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

TEST_F(StorageIndex, IteratorsOutlivingTheIndex) {
    iterator root, child;
    {
        FileStorageIndex index(name(), 1);
        root = index.root();
        // Both iterators come from an index that is closed before later opens the same file.
        child = addFile(index, root, u"a");
    }
    FileStorageIndex later(name(), 1);
    struct Case {
        std::function<void()> action;
        const char* tag;
    };
    TestFileBackupItem item(u"x", nullptr);
    const Case cases[] = {
        {[&] { later.insert(root, &item); }, "[ FileStorageIndex::insert ]"},
        {[&] { later.update(child, &item); }, "[ FileStorageIndex::update ]"},
        {[&] { later.erase(child); }, "[ FileStorageIndex::erase ]"},
        {[&] { later.begin(root); }, "[ FileStorageIndex::begin ]"},
        {[&] { later.getParent(child); }, "[ FileStorageIndex::getParent ]"},
        {[&] {
             std::map<CString, iterator> content;
             later.getContent(root, content);
         },
         "[ FileStorageIndex::getContent ]"},
        {[&] { ++iterator(child); }, "[ FileStorageIndex::iterator::operator ++ ]"},
        {[&] { child.createItem(nullptr); }, "[ FileStorageIndex::iterator::createItem ]"},
        {[&] { child.getName(); }, "[ FileStorageIndex::iterator::getName ]"},
        {[&] { child.getSign(); }, "[ iterator::getSign ]"},
        {[&] { later.move(child, root); }, "FileStorageIndex::move"},
        {[&] { later.begin(later.end()); }, "[ FileStorageIndex::begin ]"},
    };
    // Each operation on an iterator from the closed index throws a logic error with its own tag.
    // The same happens for begin(end()) on the open index.
    for (const Case& c : cases) EXPECT_EQ(errorOf(c.action), std::string(c.tag) + " logic error: BASE pointer is NULL");
    // A null item is refused with its own message, and a default-constructed iterator yields no
    // item without throwing.
    EXPECT_EQ(errorOf([&] { later.insert(later.root(), nullptr); }), "[ FileStorageIndex::insert ] e == NULL");
    EXPECT_EQ(iterator().createItem(nullptr), nullptr);
}

TEST_F(StorageIndex, ReadFailures) {
    FileStorageIndex index(name(), 1);
    const iterator a = addFile(index, index.root(), u"a");
    // Cut behind the index's back: what it still believes to be there is gone.
    fs::resize_file(file(), a.getOffset() + 50);
    // getFileSize reports the shrunken size, not one remembered from earlier writes.
    EXPECT_EQ(index.getFileSize(), a.getOffset() + 50);
    EXPECT_EQ(errorOf([&] { a.createItem(nullptr); }),
              "[ FileStorageIndex::iterator::createItem ] can't read data from index file record");
    // At +45 the name, which ends at +46, is cut, so getName and createItem both fail while
    // reading it.
    fs::resize_file(file(), a.getOffset() + 45);
    EXPECT_EQ(errorOf([&] { a.getName(); }),
              "[ FileStorageIndex::iterator::createItem ] can't read name of index item from file");
    EXPECT_EQ(errorOf([&] { a.createItem(nullptr); }),
              "[ FileStorageIndex::iterator::createItem ] can't read name of index item from file");
    // At +2 not even the first header field can be read.
    fs::resize_file(file(), a.getOffset() + 2);
    EXPECT_EQ(errorOf([&] { a.getSign(); }), "[ FileStorageIndex::item_header::GetFieldValue ] can't read field from file");
    EXPECT_EQ(errorOf([&] { a.getName(); }), "[ FileStorageIndex::item_header::ReadHeader ] can't read field from file");
}

TEST_F(StorageIndex, WriteFailuresLeaveEarlierRecordsReachable) {
    // A temporary that creates the file with its root and closes it at once, so the child can open
    // it.
    FileStorageIndex(name(), 1);
    const auto result = testsupport::runInChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        FileStorageIndex index(name(), 1);
        const iterator root = index.root();
        addFile(index, root, u"a");
        const iterator b = addFile(index, root, u"b");
        const auto size = static_cast<rlim_t>(index.getFileSize());
        // The file may not grow any more: the next record cannot get its space.
        const rlimit limit{size, size};
        setrlimit(RLIMIT_FSIZE, &limit);
        if (errorOf([&] { addFile(index, root, u"c"); }) != "[ FileStorageIndex::AllocateRecord ] can't resize index file")
            _exit(1);
        if (index.getFileSize() != size) _exit(2);
        if (childNames(index, root) != std::vector<CString>{u"b", u"a"}) _exit(3);
        // Below the limit nothing can be written either.
        const rlimit low{48, 48};
        setrlimit(RLIMIT_FSIZE, &low);
        TestFileBackupItem same(u"b", nullptr);
        if (errorOf([&] { index.update(b, &same); }) != "[ FileStorageIndex::WriteData ] can't write data to storage index file ")
            _exit(4);
        if (errorOf([&] { index.erase(b); }) !=
            "[ FileStorageIndex::item_header::SetFieldValue ] can't write field data to file")
            _exit(5);
    });
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The parent reopens the file after the child has ended and still finds both earlier records.
    FileStorageIndex index(name(), 0);
    EXPECT_EQ(childNames(index, index.root()), (std::vector<CString>{u"b", u"a"}));
}

TEST_F(StorageIndex, FourGibibyteLimit) {
    // Sparse files: nothing of this size is written.
    const uint64_t limit = uint64_t(1) << 32;
    tree.write("index", kRootRecord);
    // The file is made sparse at 2^32 − 50 bytes. The 59-byte record for "a" would push it past
    // 2^32, so AllocateRecord refuses before growing the file.
    fs::resize_file(file(), limit - 50);
    {
        FileStorageIndex index(name(), 1);
        TestFileBackupItem small(u"a", nullptr);
        EXPECT_EQ(errorOf([&] { index.insert(index.root(), &small); }),
                  "[ FileStorageIndex::AllocateRecord ] file size of storage index file exceeds 4GB!");
        EXPECT_EQ(index.getFileSize(), limit - 50);
        fs::resize_file(file(), limit);
        // A size of exactly 2^32 is already rejected, by getFileSize and by the constructor alike.
        EXPECT_EQ(errorOf([&] { index.getFileSize(); }), "Index file size exceeds 4GB!");
    }
    fs::resize_file(file(), limit);
    EXPECT_EQ(errorOf([&] { FileStorageIndex(name(), 0); }),
              "[ FileStorageIndex::FileStorageIndex ] index file size exceeds 4GB!");
}
