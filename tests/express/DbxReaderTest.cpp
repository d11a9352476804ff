// The mail-store file reader, on files written by the fixture writer: sound
// ones, and damaged, cut short or made-up ones, which must each end in the
// reader's exception, in bounded time and memory.
#include <gtest/gtest.h>

#include <functional>

#include "backup/FileInputSource.h"
#include "backup/MemoryInputSource.h"
#include "express/dbx/DbxException.h"
#include "express/dbx/DbxFileHeader.h"
#include "express/dbx/DbxFolderInfo.h"
#include "express/dbx/DbxMessageInfo.h"
#include "express/dbx/DbxMessageText.h"
#include "express/dbx/DbxTree.h"
#include "support/DbxWriter.h"
#include "support/TestEnvironment.h"

using namespace dbx_files;
using dbxfix::DbxWriter;
using dbxfix::Field;

namespace {

// Each test builds a new source after it changes the writer, so that the reader sees the changed
// image rather than the one before it.
MemoryInputSource sourceOf(const DbxWriter& writer) {
    return MemoryInputSource(writer.bytes().data(), writer.bytes().size());
}

// Runs the read and returns the text of the DbxException that ends it, or "no failure" when it
// returns normally. Any other exception type is not caught here, so it passes on out of the
// helper.
std::string failureOf(const std::function<void()>& read) {
    try {
        read();
    } catch (const DbxException& e) {
        return e.what();
    }
    return "no failure";
}

// Reads the values by index from 0 to count() - 1. Comparing the result with the written list
// checks both the order and the count.
std::vector<uint32_t> valuesOf(const DbxTree& tree) {
    std::vector<uint32_t> values;
    for (uint32_t i = 0; i < tree.count(); ++i) values.push_back(tree.getValue(i));
    return values;
}

// Gives count values in steps of four: numbers(3) is {4, 8, 12}. None of them is zero.
std::vector<uint32_t> numbers(uint32_t count) {
    std::vector<uint32_t> values;
    for (uint32_t i = 1; i <= count; ++i) values.push_back(i * 4);
    return values;
}

// Counts the calls to read, so that a test can prove a tree built without a count or a root
// touches the source not once.
class CountingSource : public MemoryInputSource {
public:
    using MemoryInputSource::MemoryInputSource;
    // Each call is counted before it is passed on, whether or not the read succeeds.
    bool read(BYTE* buffer, uint64_t length, uint64_t offset) override {
        ++reads;
        return MemoryInputSource::read(buffer, length, offset);
    }
    int reads = 0;
};

}  // namespace

// The roots and counts are all distinct, so the test would catch the header handing back the
// message and folder indexes swapped, or a root and count confused.
TEST(DbxFileHeader, GivesTheClassAndBothIndexes) {
    DbxWriter writer;
    writer.setMessageIndex(0x3000, 12);
    writer.setFolderIndex(0x4000, 3);
    MemoryInputSource source = sourceOf(writer);
    const DbxFileHeader header = ReadFileHeader(source);
    EXPECT_EQ(header.classId, 0x6F74FDC5u);
    EXPECT_EQ(header.messageCount, 12u);
    EXPECT_EQ(header.messageRoot, 0x3000u);
    EXPECT_EQ(header.folderCount, 3u);
    EXPECT_EQ(header.folderRoot, 0x4000u);
}

// A real root with count 0 and a real count with root 0 both give an empty tree. The constructor
// reads no node, so reads stays 0, and getValue(0) is then out of range and throws "Wrong index
// !".
TEST(DbxTree, ReadsNoNodeWithoutCountOrRoot) {
    DbxWriter writer;
    const uint32_t root = writer.addTree(numbers(3), 51).root;
    const std::pair<uint32_t, uint32_t> cases[] = {{root, 0}, {0, 3}};
    for (const auto& [start, count] : cases) {
        SCOPED_TRACE(count);
        CountingSource source(writer.bytes().data(), writer.bytes().size());
        const DbxTree tree(source, start, count);
        EXPECT_EQ(tree.count(), 0u);
        EXPECT_EQ(source.reads, 0);
        EXPECT_EQ(failureOf([&] { tree.getValue(0); }), "Wrong index !");
    }
}

// With fan-out 51, five values fit in a single node. With fan-out 3, forty values take 21 nodes,
// so the reader must descend through three levels to give them back in index order. Index count,
// one past the last, throws.
TEST(DbxTree, GivesItsValuesInIndexOrder) {
    const struct {
        const char* name;
        uint32_t count;
        int fanOut;
        size_t nodes;
    } cases[] = {{"one level", 5, 51, 1}, {"three levels", 40, 3, 21}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DbxWriter writer;
        const dbxfix::Tree written = writer.addTree(numbers(c.count), c.fanOut);
        // ASSERT rather than EXPECT: if the writer built a tree of another shape, the case would
        // no longer test what its name says, so the rest of it is skipped.
        ASSERT_EQ(written.nodes.size(), c.nodes);
        MemoryInputSource source = sourceOf(writer);
        const DbxTree tree(source, written.root, c.count);
        EXPECT_EQ(valuesOf(tree), numbers(c.count));
        EXPECT_EQ(failureOf([&] { tree.getValue(c.count); }), "Wrong index !");
    }
}

// A node holds at most 51 entries. A full node reads back completely. After tooManyEntries raises
// the root's entry count, the DbxTree constructor itself throws.
TEST(DbxTree, TakesFiftyOneEntriesAndRefusesFiftyTwo) {
    DbxWriter writer;
    const uint32_t root = writer.addTree(numbers(51), 51).root;
    MemoryInputSource source = sourceOf(writer);
    EXPECT_EQ(valuesOf(DbxTree(source, root, 51)), numbers(51));

    writer.tooManyEntries(root);
    // The damaged source is built after the change, while the first source was built over the
    // sound bytes.
    MemoryInputSource damaged = sourceOf(writer);
    EXPECT_EQ(failureOf([&] { DbxTree(damaged, root, 51); }), "Wrong value for entries !");
}

TEST(DbxTree, ReadsTheChildrenOfEntriesWithoutValue) {
    // Seven values with fan-out 2: the root's two entries are the third and
    // the sixth, each with a child after it.
    DbxWriter writer;
    // The tree is given 5 as its count, the number of nonzero values, not the 7 entries handed to
    // the writer.
    const uint32_t root = writer.addTree({4, 8, 0, 12, 16, 0, 20}, 2).root;
    MemoryInputSource source = sourceOf(writer);
    EXPECT_EQ(valuesOf(DbxTree(source, root, 5)), (std::vector<uint32_t>{4, 8, 12, 16, 20}));
}

// Each case writes one record and reads one field. Inline fields hold their value in the entry
// itself. The others yield up to four little-endian bytes of their own: {0x34, 0x12} gives 0x1234,
// six bytes give 0x04030201 from their first four, and an empty or absent field gives 0. The
// two-byte cases check that the read takes no bytes of the next field and does not run past the
// end of the body. In the last case, a later inline entry for index 2 wins over the earlier five
// bytes.
TEST(DbxIndexedInfo, GivesEachFieldOnlyItsOwnBytes) {
    const struct {
        const char* name;
        std::vector<Field> fields;
        int index;
        uint32_t value;
    } cases[] = {
        {"inline", {Field::inlined(0, 0xABCDEF), Field::inlined(1, 1)}, 0, 0xABCDEF},
        {"last inline", {Field::inlined(0, 0xABCDEF), Field::inlined(31, 0xFFFFFF)}, 31, 0xFFFFFF},
        {"two bytes before another value", {Field::bytes(3, {0x34, 0x12}), Field::number(5, 0x89ABCDEF)}, 3, 0x1234},
        {"two bytes at the end", {Field::number(5, 0x89ABCDEF), Field::bytes(3, {0x34, 0x12})}, 3, 0x1234},
        {"four of more bytes", {Field::bytes(6, {1, 2, 3, 4, 5, 6}), Field::number(5, 1)}, 6, 0x04030201},
        {"no bytes", {Field::bytes(6, {}), Field::number(5, 1)}, 6, 0},
        {"absent", {Field::number(5, 1)}, 7, 0},
        {"replaced by a later inline entry",
         {Field::bytes(2, {9, 9, 9, 9, 9}), Field::inlined(2, 7), Field::bytes(3, {1})},
         2,
         7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DbxWriter writer;
        const uint32_t record = writer.addRecord(c.fields);
        MemoryInputSource source = sourceOf(writer);
        // Field reading lives in the DbxIndexedInfo base, which folder and message records share.
        // A message record therefore serves for every case here.
        const DbxMessageInfo info(source, record);
        EXPECT_EQ(info.getValue(c.index), c.value);
    }
}

// presenceMask sets bit n for each field index n that is present: fields 0, 9 and 31 give
// 0x80000201. getText on the absent field 7 yields a value that tests false.
TEST(DbxIndexedInfo, MarksThePresentFields) {
    DbxWriter writer;
    const uint32_t record = writer.addRecord({Field::inlined(0, 1), Field::text(9, "x"), Field::number(31, 2)});
    MemoryInputSource source = sourceOf(writer);
    const DbxMessageInfo info(source, record);
    EXPECT_EQ(info.presenceMask(), 1u << 0 | 1u << 9 | 1u << 31);
    EXPECT_FALSE(info.getText(7));
    EXPECT_EQ(info.getText(9), "x");
}

// dropTextZero removes the terminating zero of each text. The expected strings pin down that each
// read still ends within that field's own bytes.
TEST(DbxIndexedInfo, KeepsTextsInsideTheirField) {
    DbxWriter writer;
    const uint32_t record = writer.addRecord({Field::text(2, "Inbox"), Field::text(3, "Inbox.dbx")});
    writer.dropTextZero(record, 0);
    writer.dropTextZero(record, 1);
    MemoryInputSource source = sourceOf(writer);
    const DbxFolderInfo info(source, record);
    EXPECT_EQ(info.getText(2), "Inbox~");
    EXPECT_EQ(info.getText(3), "Inbox.dbx~");
}

// Field indexes run from 0 to 31, one per bit of the 32-bit presence mask. A stored entry with
// index 32 is refused when the record is read. On a sound record, getValue(32) and getText(32) are
// refused as well.
TEST(DbxIndexedInfo, RefusesFieldIndexThirtyTwo) {
    DbxWriter writer;
    const uint32_t sound = writer.addRecord({Field::inlined(31, 1)});
    const uint32_t damaged = writer.addRecord({Field::inlined(32, 1)});
    MemoryInputSource source = sourceOf(writer);
    EXPECT_EQ(failureOf([&] { DbxMessageInfo(source, damaged); }), "Index to big !");
    const DbxMessageInfo info(source, sound);
    EXPECT_EQ(failureOf([&] { info.getValue(32); }), "Index to big !");
    EXPECT_EQ(failureOf([&] { info.getText(32); }), "Index to big !");
}

// When the field count exceeds what the record's body can hold, the constructor fails with the
// stream read error.
TEST(DbxIndexedInfo, RefusesMoreFieldsThanItsBodyHolds) {
    DbxWriter writer;
    const uint32_t record = writer.addRecord({});
    writer.tooManyFields(record);
    MemoryInputSource source = sourceOf(writer);
    EXPECT_EQ(failureOf([&] { DbxMessageInfo(source, record); }), "Error reading from input stream !");
}

// addFolder's index, parent, name and file name come back as fields 0 to 3. addMessage's flags
// come back as field 1 and its text address as field 4.
TEST(DbxIndexedInfo, ReadsFolderAndMessageRecords) {
    DbxWriter writer;
    const uint32_t folder = writer.addFolder(5, 2, "Sent Items", "Sent Items.dbx");
    const uint32_t message = writer.addMessage(0x80000081, 0x123456);
    MemoryInputSource source = sourceOf(writer);
    const DbxFolderInfo folderInfo(source, folder);
    EXPECT_EQ(folderInfo.getValue(0), 5u);
    EXPECT_EQ(folderInfo.getValue(1), 2u);
    EXPECT_EQ(folderInfo.getText(2), "Sent Items");
    EXPECT_EQ(folderInfo.getText(3), "Sent Items.dbx");
    const DbxMessageInfo messageInfo(source, message);
    EXPECT_EQ(messageInfo.getValue(1), 0x80000081u);
    EXPECT_EQ(messageInfo.getValue(4), 0x123456u);
}

// Field names and types depend only on the kind of record and the index, not on the record's
// content, so one empty record serves both kinds. An index outside 0 to 31 in either direction
// throws "Wrong index !".
TEST(DbxIndexedInfo, NamesTheFieldsOfEachKindOfRecord) {
    DbxWriter writer;
    const uint32_t record = writer.addRecord({});
    MemoryInputSource source = sourceOf(writer);
    const DbxFolderInfo folder(source, record);
    const DbxMessageInfo message(source, record);
    const struct {
        const DbxIndexedInfo& info;
        int index;
        const char* name;
        int type;
    } cases[] = {
        {folder, 2, "folder name (newsgroup name)", 4},
        {folder, 9, "index for subfolders of 'local folders'", 1},
        {folder, 21, "id 15", 8},
        {folder, 31, "id 1f", 0},
        {message, 2, "time message created/send", 2},
        {message, 4, "message address", 1},
        {message, 26, "OE account name", 4},
        {message, 28, "message text structure", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.info.getFieldName(c.index), c.name);
        EXPECT_EQ(c.info.getFieldType(c.index), c.type);
    }
    EXPECT_EQ(failureOf([&] { folder.getFieldName(32); }), "Wrong index !");
    EXPECT_EQ(failureOf([&] { message.getFieldType(-1); }), "Wrong index !");
}

// A message text is a chain of blocks. The reader joins their data in chain order, and the empty
// middle block adds nothing.
TEST(DbxMessageText, JoinsTheDataOfItsBlocks) {
    DbxWriter writer;
    const uint32_t first = writer.addText({"Subject: ", "", "hello\r\n"}).front();
    MemoryInputSource source = sourceOf(writer);
    EXPECT_EQ(DbxMessageText(source, first).text(), "Subject: hello\r\n");
}

// A text whose single block holds no data is refused rather than returned empty.
TEST(DbxMessageText, RefusesATextWithoutData) {
    DbxWriter writer;
    const uint32_t first = writer.addText({""}).front();
    MemoryInputSource source = sourceOf(writer);
    EXPECT_EQ(failureOf([&] { DbxMessageText(source, first); }), "No text found !");
}

namespace {

// A folder file with a message tree of seven records over four nodes, all
// sharing one two-block text, and a folder tree of one record; written in
// that order.
struct Sample {
    DbxWriter writer;
    std::vector<uint32_t> blocks;
    std::vector<uint32_t> messages;
    dbxfix::Tree messageTree;
    dbxfix::Tree folderTree;

    // The order of writing matters to the damage cases: the text comes first, then the message
    // records and their tree, and the folder record and its tree come last. A cut at any earlier
    // offset therefore also removes the folder tree.
    Sample() {
        blocks = writer.addText({"Subject: hello\r\n", "\r\nbody\r\n"});
        // All seven records point at the same first block, and their field 1 holds 0 to 6. The
        // reader here reads that shared text once per record without complaint, unlike the item
        // that reads a message file.
        for (uint32_t i = 0; i < 7; ++i) messages.push_back(writer.addMessage(i, blocks[0]));
        messageTree = writer.addTree(messages, 2);
        writer.setMessageIndex(messageTree.root, 7);
        folderTree = writer.addTree({writer.addFolder(1, 0, "Inbox", "Inbox.dbx")}, 51);
        writer.setFolderIndex(folderTree.root, 1);
    }
};

// Walks the file as the items do: the header, the folder tree and each folder's name (field 2),
// then the message tree, each record's text address (field 4) and its text. Damage anywhere on
// that path ends in the exception of the first read that meets it. The unused Sample parameter
// gives all three readers the signature of the case table.
void readEverything(const Sample&, BackupInputSource& source) {
    const DbxFileHeader header = ReadFileHeader(source);
    const DbxTree folders(source, header.folderRoot, header.folderCount);
    for (uint32_t i = 0; i < folders.count(); ++i) DbxFolderInfo(source, folders.getValue(i)).getText(2);
    const DbxTree messages(source, header.messageRoot, header.messageCount);
    for (uint32_t i = 0; i < messages.count(); ++i) {
        DbxMessageText(source, DbxMessageInfo(source, messages.getValue(i)).getValue(4));
    }
}

// Reads only the first message record. A whole-file read would meet a cut inside the messages at
// the folder tree first, because that tree is written after them.
void readFirstMessage(const Sample& sample, BackupInputSource& source) {
    DbxMessageInfo(source, sample.messages[0]);
}

// Reads only the text, for the same reason: a cut in the blocks would otherwise be met first at
// the folder tree.
void readText(const Sample& sample, BackupInputSource& source) {
    DbxMessageText(source, sample.blocks[0]);
}

}  // namespace

TEST(DbxDamage, EndsInTheReadersException) {
    // Some figures the cases rest on: "tree count above the values" claims 8 values where 7 were
    // written. "huge tree count" claims 0xFFFFFFFF and fails when the reader allocates for them,
    // before any node is read. "cut in a node" cuts 0x100 bytes past the folder tree's root.
    const struct {
        const char* name;
        std::function<void(Sample&)> damage;
        void (*read)(const Sample&, BackupInputSource&);
        const char* failure;
    } cases[] = {
        {"cut in the header", [](Sample& s) { s.writer.truncate(0x1000); }, readEverything,
         "Error reading object from input stream !"},
        {"cut in a node", [](Sample& s) { s.writer.truncate(s.folderTree.root + 0x100); }, readEverything,
         "Error reading node from input stream !"},
        {"cut in a record header", [](Sample& s) { s.writer.truncate(s.messages[0] + 6); }, readFirstMessage,
         "Error reading from input stream !"},
        {"cut in a record body", [](Sample& s) { s.writer.truncate(s.messages[0] + 14); }, readFirstMessage,
         "Error reading from input stream !"},
        {"cut in a block header", [](Sample& s) { s.writer.truncate(s.blocks[1] + 8); }, readText,
         "Error reading from input stream !"},
        {"cut in block data", [](Sample& s) { s.writer.truncate(s.blocks[1] + 18); }, readText,
         "Error reading from input stream !"},
        {"node marker", [](Sample& s) { s.writer.wrongMarker(s.messageTree.nodes[1]); }, readEverything,
         "Wrong object marker !"},
        {"record marker", [](Sample& s) { s.writer.wrongMarker(s.messages[3]); }, readEverything,
         "Wrong object marker !"},
        {"block marker", [](Sample& s) { s.writer.wrongMarker(s.blocks[1]); }, readEverything, "Wrong object marker !"},
        {"wrong parent", [](Sample& s) { s.writer.wrongParent(s.messageTree.nodes[2]); }, readEverything,
         "Wrong parent !"},
        {"52 entries", [](Sample& s) { s.writer.tooManyEntries(s.messageTree.root); }, readEverything,
         "Wrong value for entries !"},
        {"wrong subtree count", [](Sample& s) { s.writer.wrongSubtreeCount(s.messageTree.root); }, readEverything,
         "Wrong number of values found!"},
        {"huge subtree count", [](Sample& s) { s.writer.hugeSubtreeCount(s.messageTree.root); }, readEverything,
         "To many values to read !"},
        {"huge tree count", [](Sample& s) { s.writer.setMessageIndex(s.messageTree.root, 0xFFFFFFFF); }, readEverything,
         "Error allocating memory !"},
        {"tree count above the values", [](Sample& s) { s.writer.setMessageIndex(s.messageTree.root, 8); },
         readEverything, "Wrong number of values found!"},
        {"node pointing back to the root",
         [](Sample& s) { s.writer.redirectChild(s.messageTree.nodes.back(), s.messageTree.root); }, readEverything,
         "Wrong parent !"},
        // The root's first child replaced by its second, which holds as many
        // values: every check of a node still holds.
        {"node reached twice", [](Sample& s) { s.writer.redirectChild(s.messageTree.root, s.messageTree.nodes[2]); },
         readEverything, "Wrong parent !"},
        {"looping chain", [](Sample& s) { s.writer.loopChain(s.blocks[1], s.blocks[0]); }, readEverything,
         "Wrong object marker !"},
        {"block chained to itself", [](Sample& s) { s.writer.loopChain(s.blocks[0], s.blocks[0]); }, readText,
         "Wrong object marker !"},
        {"huge block", [](Sample& s) { s.writer.hugeBlockLength(s.blocks[1]); }, readText,
         "Error reading from input stream !"},
        {"more fields than the body holds", [](Sample& s) { s.writer.tooManyFields(s.messages[0]); }, readFirstMessage,
         "Error reading from input stream !"},
        {"data offset past the body", [](Sample& s) { s.writer.dataOffsetPastBody(s.messages[0], 0); },
         readFirstMessage, "Error reading from input stream !"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sample sample;
        // The sound sample must read without failure first, so that the expected exception comes
        // from the damage alone and not from the sample or the reader.
        ASSERT_EQ(failureOf([&] {
                      MemoryInputSource source = sourceOf(sample.writer);
                      c.read(sample, source);
                  }),
                  "no failure");
        // The damage is applied to this case's fresh sample, and a new source is built over the
        // changed bytes.
        c.damage(sample);
        MemoryInputSource source = sourceOf(sample.writer);
        EXPECT_EQ(failureOf([&] { c.read(sample, source); }), c.failure);
    }
}

// A file source must behave as the memory source does. The sound image reads fully, and the same
// cut as "cut in a node" gives the same node read error.
TEST(DbxDamage, FileOnDiskReadsAsInMemory) {
    testsupport::TempTree tree;
    Sample sample;
    const auto write = [&](const char* name) {
        tree.write(name, std::string(sample.writer.bytes().begin(), sample.writer.bytes().end()));
        return FileInputSource(tree.at(name), {});
    };
    FileInputSource sound = write("Inbox.dbx");
    EXPECT_EQ(failureOf([&] { readEverything(sample, sound); }), "no failure");
    // Only the writer changes here. Inbox.dbx keeps the sound bytes written before, so only
    // Cut.dbx is short.
    sample.writer.truncate(sample.folderTree.root + 0x100);
    FileInputSource cut = write("Cut.dbx");
    EXPECT_EQ(failureOf([&] { readEverything(sample, cut); }), "Error reading node from input stream !");
}
