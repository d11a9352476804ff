// The fixture writer of the mail-store file tests, checked byte for byte and
// by a walker of its own, so that the reader's tests stand on known files.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "support/DbxWriter.h"

using dbxfix::Bytes;
using dbxfix::DbxWriter;
using dbxfix::Field;

namespace {

// The header size: a writer given only header values is exactly this long, and the first node or
// record is placed at this offset.
constexpr uint32_t kFirstOffset = 0x26E4;

// Reads a little-endian 32-bit value through bounds-checked at(). The last byte is cast first so
// that shifting it into bit 31 is done on an unsigned value.
uint32_t at32(const Bytes& bytes, uint32_t at) {
    return bytes.at(at) | bytes.at(at + 1) << 8 | bytes.at(at + 2) << 16 |
           static_cast<uint32_t>(bytes.at(at + 3)) << 24;
}

Bytes tail(const Bytes& bytes, uint32_t from) {
    return Bytes(bytes.begin() + from, bytes.end());
}

// Walks a written tree on its own and checks each node's marker, parent,
// entry count and recorded subtree counts; gives the values in index order
// and the number of values of the subtree.
uint32_t walk(const Bytes& bytes, uint32_t node, uint32_t parent, size_t fanOut, std::vector<uint32_t>& values,
              std::set<uint32_t>& nodes) {
    // Every node may be reached only once, so a cycle or a shared subtree fails here.
    EXPECT_TRUE(nodes.insert(node).second) << node;
    // A node's first word holds its own offset, and its parent's offset is at 0x0C, which is 0 for
    // the root.
    EXPECT_EQ(at32(bytes, node), node);
    EXPECT_EQ(at32(bytes, node + 0x0C), parent);
    // The entry count is the single byte at 0x11.
    const size_t entries = bytes.at(node + 0x11);
    EXPECT_LE(entries, fanOut);
    uint32_t count = 0;
    // An offset of 0 means no child. The count stored beside each child pointer must equal the
    // number of values found below it.
    auto child = [&](uint32_t offsetAt, uint32_t countAt) {
        const uint32_t offset = at32(bytes, offsetAt);
        const uint32_t found = offset == 0 ? 0 : walk(bytes, offset, node, fanOut, values, nodes);
        EXPECT_EQ(at32(bytes, countAt), found);
        count += found;
    };
    // The child that comes before all entries has its pointer at 0x08 and its count at 0x14.
    child(node + 0x08, node + 0x14);
    for (uint32_t i = 0; i < entries; ++i) {
        // Entries are 12 bytes long starting at 0x18, holding a value, a child offset and a child
        // count, so entry 2 starts at node + 0x30.
        const uint32_t entry = node + 0x18 + i * 12;
        // A zero value is neither returned nor counted.
        if (const uint32_t value = at32(bytes, entry); value != 0) {
            values.push_back(value);
            ++count;
        }
        child(entry + 4, entry + 8);
    }
    // The total is the first child's values, plus the node's own non-zero values, plus the values
    // of each entry's child.
    return count;
}

}  // namespace

TEST(DbxWriter, WritesTheHeaderValues) {
    DbxWriter writer;
    writer.setMessageIndex(0x11223344, 7);
    writer.setFolderIndex(0x55667788, 9);
    writer.setFolderState(4, 0x1234);
    const Bytes& bytes = writer.bytes();
    ASSERT_EQ(bytes.size(), kFirstOffset);
    EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.begin() + 8), (Bytes{0xC5, 0xFD, 0x74, 0x6F}));
    // The counts 7 and 9 are stored at 0xC4 and 0xCC, and the two roots at 0xE4 and 0xEC.
    EXPECT_EQ(at32(bytes, 0xC4), 7u);
    EXPECT_EQ(at32(bytes, 0xCC), 9u);
    EXPECT_EQ(at32(bytes, 0xE4), 0x11223344u);
    EXPECT_EQ(at32(bytes, 0xEC), 0x55667788u);
    EXPECT_EQ(at32(bytes, 0x26C4), 4u);
    EXPECT_EQ(at32(bytes, 0x26E0), 0x1234u);
}

TEST(DbxWriter, WritesAOneEntryNode) {
    DbxWriter writer;
    // One value with fan-out 51; the root lands directly after the header.
    const dbxfix::Tree tree = writer.addTree({0x1234}, 51);
    ASSERT_EQ(tree.root, kFirstOffset);
    Bytes expected = {
        0xE4, 0x26, 0x00, 0x00,  // marker
        0x00, 0x00, 0x00, 0x00,  //
        0x00, 0x00, 0x00, 0x00,  // no child before the entries
        0x00, 0x00, 0x00, 0x00,  // no parent
        0x00, 0x01, 0x00, 0x00,  // one entry
        0x00, 0x00, 0x00, 0x00,  // no values before the entries
        0x34, 0x12, 0x00, 0x00,  // the entry's value
        0x00, 0x00, 0x00, 0x00,  // without a child
        0x00, 0x00, 0x00, 0x00,  //
    };
    // With fan-out 51 the node is 0x18 + 51 × 12 = 636 = 0x27C bytes long, and everything after
    // the first entry is zero.
    expected.resize(0x27C);
    EXPECT_EQ(tail(writer.bytes(), kFirstOffset), expected);
}

TEST(DbxWriter, WritesARecordWithOneInlineAndTwoDataFields) {
    DbxWriter writer;
    // Expected body length 0x13 = 19: three 4-byte entries plus 7 data bytes ("ab", its zero, then
    // 1..4). The inline field's entry is 0x81, the id with its high bit set, followed by the
    // 3-byte value. Field 4's data starts at 3, right after "ab" and its zero.
    const uint32_t record =
        writer.addRecord({Field::inlined(1, 0x0A0B0C), Field::text(2, "ab"), Field::bytes(4, {1, 2, 3, 4})});
    ASSERT_EQ(record, kFirstOffset);
    const Bytes expected = {
        0xE4, 0x26, 0x00, 0x00,  // marker
        0x13, 0x00, 0x00, 0x00,  // body length
        0x00, 0x00, 0x03, 0x00,  // three entries
        0x81, 0x0C, 0x0B, 0x0A,  // field 1 inline
        0x02, 0x00, 0x00, 0x00,  // field 2 at 0 in the data area
        0x04, 0x03, 0x00, 0x00,  // field 4 at 3
        'a',  'b',  0x00, 0x01, 0x02, 0x03, 0x04,
    };
    EXPECT_EQ(tail(writer.bytes(), kFirstOffset), expected);
}

TEST(DbxWriter, WritesATreeOfTwoHundredValuesWithFanOutThree) {
    DbxWriter writer;
    std::vector<uint32_t> values;
    for (uint32_t i = 1; i <= 200; ++i) values.push_back(i * 16);
    // The walker must find all 200 values in order and reach exactly the nodes listed in
    // tree.nodes. Since no node holds more than 3 entries, more than 200 / 3 = 66 nodes are
    // needed.
    const dbxfix::Tree tree = writer.addTree(values, 3);

    std::vector<uint32_t> walked;
    std::set<uint32_t> nodes;
    EXPECT_EQ(walk(writer.bytes(), tree.root, 0, 3, walked, nodes), 200u);
    EXPECT_EQ(walked, values);
    EXPECT_EQ(nodes, std::set<uint32_t>(tree.nodes.begin(), tree.nodes.end()));
    EXPECT_GT(tree.nodes.size(), 200u / 3);
}

TEST(DbxWriter, WritesATextAsAChainOfBlocks) {
    DbxWriter writer;
    // Each block holds its own offset first, its length at +8, the next block at +12 (0 on the
    // last block), and its data from +16.
    const std::vector<uint32_t> blocks = writer.addText({"abc", "defgh", "ij"});
    ASSERT_EQ(blocks.size(), 3u);
    const Bytes& bytes = writer.bytes();
    const std::vector<std::string> data = {"abc", "defgh", "ij"};
    for (size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(at32(bytes, blocks[i]), blocks[i]);
        EXPECT_EQ(at32(bytes, blocks[i] + 8), data[i].size());
        EXPECT_EQ(at32(bytes, blocks[i] + 12), i + 1 < blocks.size() ? blocks[i + 1] : 0u);
        EXPECT_EQ(std::string(bytes.begin() + blocks[i] + 16, bytes.begin() + blocks[i] + 16 + data[i].size()),
                  data[i]);
    }
}

TEST(DbxWriter, EachDamageKnobChangesOnlyItsField) {
    DbxWriter clean;
    const std::vector<uint32_t> blocks = clean.addText({"abc", "de"});
    const uint32_t record = clean.addRecord({Field::inlined(0, 5), Field::number(1, 7), Field::text(2, "name")});
    const uint32_t textEnd = static_cast<uint32_t>(clean.bytes().size());
    const dbxfix::Tree tree = clean.addTree({1, 2, 3, 4, 5, 6, 7}, 2);
    const uint32_t root = tree.root;
    const uint32_t leaf = tree.nodes.back();
    // Record header is 12 bytes and field 0's entry is 4 bytes, so this is field 1's entry. Its
    // first byte is the field id, which is why the offset change is expected from entry1 + 1.
    const uint32_t entry1 = record + 12 + 4;

    struct Case {
        const char* name;
        std::function<void(DbxWriter&)> damage;
        uint32_t from;  // the bytes that may change, at least one of them
        uint32_t to;
    };
    const Case cases[] = {
        {"wrong marker", [&](DbxWriter& w) { w.wrongMarker(leaf); }, leaf, leaf + 4},
        {"wrong parent", [&](DbxWriter& w) { w.wrongParent(leaf); }, leaf + 0x0C, leaf + 0x10},
        {"52 entries", [&](DbxWriter& w) { w.tooManyEntries(root); }, root + 0x11, root + 0x12},
        {"wrong subtree count", [&](DbxWriter& w) { w.wrongSubtreeCount(root); }, root + 0x14, root + 0x18},
        {"huge subtree count", [&](DbxWriter& w) { w.hugeSubtreeCount(root); }, root + 0x20, root + 0x24},
        {"back to the root", [&](DbxWriter& w) { w.redirectChild(leaf, root); }, leaf + 0x08, leaf + 0x0C},
        {"looping chain", [&](DbxWriter& w) { w.loopChain(blocks[1], blocks[0]); }, blocks[1] + 12, blocks[1] + 16},
        {"huge block", [&](DbxWriter& w) { w.hugeBlockLength(blocks[0]); }, blocks[0] + 8, blocks[0] + 12},
        {"too many fields", [&](DbxWriter& w) { w.tooManyFields(record); }, record + 0x0A, record + 0x0B},
        {"offset past the body", [&](DbxWriter& w) { w.dataOffsetPastBody(record, 1); }, entry1 + 1, entry1 + 4},
        {"text without zero", [&](DbxWriter& w) { w.dropTextZero(record, 2); }, textEnd - 1, textEnd},
    };
    EXPECT_EQ(clean.bytes().at(textEnd - 1), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages its own copy, so every case starts from the undamaged bytes.
        DbxWriter damaged = clean;
        c.damage(damaged);
        const Bytes& before = clean.bytes();
        const Bytes& after = damaged.bytes();
        // Each damage changes bytes in place and never the length, so a byte-by-byte diff within
        // [from, to) describes it.
        ASSERT_EQ(after.size(), before.size());
        std::vector<uint32_t> changed;
        for (uint32_t i = 0; i < before.size(); ++i) {
            if (before[i] != after[i]) changed.push_back(i);
        }
        ASSERT_FALSE(changed.empty());
        EXPECT_GE(changed.front(), c.from);
        EXPECT_LT(changed.back(), c.to);
    }

    DbxWriter cut = clean;
    // Keeps the first record + 6 bytes, which cuts the record inside its header.
    cut.truncate(record + 6);
    EXPECT_EQ(cut.bytes(), Bytes(clean.bytes().begin(), clean.bytes().begin() + record + 6));
}
