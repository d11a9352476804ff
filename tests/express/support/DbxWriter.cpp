/*
 * Builds a mail-store image in memory. The constructor zero-fills the header area, and each add
 * call appends a part at the next 4-byte boundary and writes its little-endian values with put32.
 * The returned offsets are then passed to the header setters, or to the damage knobs, which must
 * run after the part they spoil. recordFields_ remembers where each field's bytes lie, so
 * dropTextZero can find a text's closing byte. put32 and get32 use at(), so a write or read
 * outside the image throws instead of growing it.
 */
#include "DbxWriter.h"

#include <algorithm>

namespace dbxfix {

namespace {

// The header, and after it the two values of the folder's state and id.
constexpr uint32_t kHeaderEnd = 0x26E4;
constexpr uint32_t kNodeSize = 0x27C;
// Node entries start at this offset, and each takes 12 bytes: its value, the offset of the subtree
// after it, and that subtree's value count.
constexpr uint32_t kNodeEntries = 0x18;
constexpr uint32_t kNodeEntrySize = 12;
// A record header holds the record's own offset at 0, its body size at 4 and its field count in
// the byte at 0x0A.
constexpr uint32_t kRecordHeaderSize = 12;
// A text block header holds its own offset at 0, its length at 8 and the next block's offset at
// 0x0C.
constexpr uint32_t kBlockHeaderSize = 16;

}  // namespace

Field Field::inlined(int index, uint32_t value) {
    return Field{index, value, {}};
}

Field Field::bytes(int index, Bytes data) {
    return Field{index, std::nullopt, std::move(data)};
}

Field Field::number(int index, uint32_t value) {
    return bytes(index, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                         static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)});
}

// For example, "Inbox" becomes 6 bytes: the five letters and a zero.
Field Field::text(int index, const std::string& text) {
    Bytes data(text.begin(), text.end());
    data.push_back(0);
    return bytes(index, std::move(data));
}

// The zero fill leaves both trees and their counts at 0 until setMessageIndex or setFolderIndex is
// called.
DbxWriter::DbxWriter() : image_(kHeaderEnd) {
    put32(0x04, 0x6F74FDC5);
}

void DbxWriter::setMessageIndex(uint32_t root, uint32_t count) {
    put32(0xE4, root);
    put32(0xC4, count);
}

void DbxWriter::setFolderIndex(uint32_t root, uint32_t count) {
    put32(0xEC, root);
    put32(0xCC, count);
}

void DbxWriter::setFolderState(uint32_t state, uint32_t folderId) {
    put32(0x26C4, state);
    put32(0x26E0, folderId);
}

Tree DbxWriter::addTree(const std::vector<uint32_t>& values, int fanOut) {
    Tree tree;
    // The root's parent field is 0.
    tree.root = writeSubtree(values.data(), values.size(), 0, fanOut, tree);
    return tree;
}

// A node whose values do not fit its entries keeps `fanOut` of them and
// shares the rest out evenly among the subtree before its entries and the
// subtrees after each entry.
uint32_t DbxWriter::writeSubtree(const uint32_t* values, size_t count, uint32_t parent, int fanOut, Tree& tree) {
    // The node is appended before its children, so tree.nodes lists a parent before its subtrees
    // and each child can record the parent's offset. The values are consumed in index order. For 5
    // values with fanOut 3, there are 3 entries and 2 left over; subtrees 0 and 1 get one value
    // each, and subtrees 2 and 3 get none, so their offset and count stay 0.
    const uint32_t node = append(kNodeSize);
    tree.nodes.push_back(node);
    put32(node, node);
    put32(node + 0x0C, parent);
    const size_t entries = std::min<size_t>(count, fanOut);
    image_[node + 0x11] = static_cast<uint8_t>(entries);
    const size_t rest = count - entries;
    size_t next = 0;
    auto writeChild = [&](size_t child, uint32_t offsetAt, uint32_t countAt) {
        const size_t size = rest / (entries + 1) + (child < rest % (entries + 1) ? 1 : 0);
        if (size == 0) return;
        const uint32_t offset = writeSubtree(values + next, size, node, fanOut, tree);
        put32(offsetAt, offset);
        put32(countAt, countValues(values + next, size));
        next += size;
    };
    writeChild(0, node + 0x08, node + 0x14);
    for (size_t i = 0; i < entries; ++i) {
        const uint32_t entry = node + kNodeEntries + static_cast<uint32_t>(i) * kNodeEntrySize;
        put32(entry, values[next++]);
        writeChild(i + 1, entry + 4, entry + 8);
    }
    return node;
}

// Zeros take entries but are left out of the subtree counts written at 0x14 and in each entry.
uint32_t DbxWriter::countValues(const uint32_t* values, size_t count) {
    return static_cast<uint32_t>(std::count_if(values, values + count, [](uint32_t value) { return value != 0; }));
}

// The table of 4-byte entries follows the 12-byte header, and the data area follows the table; a
// folder record with 4 fields has a 16-byte table. An inline entry is the value shifted up 8 bits
// with bit 0x80 and the field index in the low byte, so only the low 24 bits of the value survive.
// A data entry holds the field's offset within the data area, shifted up 8 bits, with the index
// below it.
uint32_t DbxWriter::addRecord(const std::vector<Field>& fields) {
    const uint32_t tableSize = static_cast<uint32_t>(fields.size()) * 4;
    uint32_t dataSize = 0;
    for (const Field& field : fields) dataSize += static_cast<uint32_t>(field.data.size());
    const uint32_t record = append(kRecordHeaderSize + tableSize + dataSize);
    put32(record, record);
    put32(record + 4, tableSize + dataSize);
    image_[record + 0x0A] = static_cast<uint8_t>(fields.size());
    std::vector<Span>& spans = recordFields_[record];
    const uint32_t dataArea = record + kRecordHeaderSize + tableSize;
    uint32_t dataAt = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        const Field& field = fields[i];
        const uint32_t entry = record + kRecordHeaderSize + static_cast<uint32_t>(i) * 4;
        if (field.inlineValue) {
            put32(entry, *field.inlineValue << 8 | 0x80 | static_cast<uint32_t>(field.index));
            // For an inline field the span covers the entry's top three bytes, where the value
            // lies.
            spans.push_back({entry + 1, entry + 4});
            continue;
        }
        put32(entry, dataAt << 8 | static_cast<uint32_t>(field.index));
        std::copy(field.data.begin(), field.data.end(), image_.begin() + dataArea + dataAt);
        spans.push_back({dataArea + dataAt, dataArea + dataAt + static_cast<uint32_t>(field.data.size())});
        dataAt += static_cast<uint32_t>(field.data.size());
    }
    return record;
}

// Each block after the first is linked from the previous block's 0x0C. The last block's link stays
// 0 from append's zero fill. An empty list appends nothing and returns no offsets.
std::vector<uint32_t> DbxWriter::addText(const std::vector<std::string>& blocks) {
    std::vector<uint32_t> offsets;
    for (const std::string& data : blocks) {
        const uint32_t block = append(kBlockHeaderSize + data.size());
        put32(block, block);
        put32(block + 8, static_cast<uint32_t>(data.size()));
        std::copy(data.begin(), data.end(), image_.begin() + block + kBlockHeaderSize);
        if (!offsets.empty()) put32(offsets.back() + 0x0C, block);
        offsets.push_back(block);
    }
    return offsets;
}

uint32_t DbxWriter::addFolder(uint32_t index, uint32_t parent, const std::string& name, const std::string& fileName) {
    return addRecord(
        {Field::inlined(0, index), Field::inlined(1, parent), Field::text(2, name), Field::text(3, fileName)});
}

uint32_t DbxWriter::addMessage(uint32_t flags, uint32_t firstBlock) {
    return addRecord({Field::number(1, flags), Field::number(4, firstBlock)});
}

void DbxWriter::wrongMarker(uint32_t at) {
    // Flipping bit 0 of the self-offset at the start of the part makes it no longer match where
    // the part lies.
    put32(at, get32(at) ^ 1);
}

void DbxWriter::wrongParent(uint32_t node) {
    // The parent offset is moved 4 bytes away from the real parent.
    put32(node + 0x0C, get32(node + 0x0C) ^ 4);
}

void DbxWriter::tooManyEntries(uint32_t node) {
    // A node has room for (0x27C - 0x18) / 12 = 51 entries, so 52 is one more than fits.
    image_[node + 0x11] = 52;
}

void DbxWriter::wrongSubtreeCount(uint32_t node) {
    put32(node + 0x14, get32(node + 0x14) + 1);
}

void DbxWriter::hugeSubtreeCount(uint32_t node) {
    put32(node + kNodeEntries + 8, 0xFFFFFFFF);
}

void DbxWriter::redirectChild(uint32_t node, uint32_t target) {
    put32(node + 0x08, target);
}

void DbxWriter::loopChain(uint32_t block, uint32_t target) {
    put32(block + 0x0C, target);
}

void DbxWriter::hugeBlockLength(uint32_t block) {
    put32(block + 0x08, 0xFFFFFFFF);
}

void DbxWriter::tooManyFields(uint32_t record) {
    image_[record + 0x0A] = 0xFF;
}

void DbxWriter::dataOffsetPastBody(uint32_t record, int entry) {
    const uint32_t at = record + kRecordHeaderSize + static_cast<uint32_t>(entry) * 4;
    // The offset becomes the body size (table plus data), which, counted from the data area, lies
    // past the record's end. The field index in the low byte is kept.
    put32(at, get32(record + 4) << 8 | (get32(at) & 0xFF));
}

void DbxWriter::dropTextZero(uint32_t record, int entry) {
    // The span's last byte is the zero that Field::text appended.
    image_[recordFields_.at(record).at(entry).end - 1] = '~';
}

void DbxWriter::truncate(uint32_t size) {
    // Shrinking cuts off later parts, and any later put32 past the new end throws. Growing pads
    // with zeros.
    image_.resize(size);
}

uint32_t DbxWriter::append(size_t size) {
    // Rounds the current size up to a multiple of 4, so an image of 0x2961 bytes places the next
    // part at 0x2964; the gap stays zero.
    const uint32_t offset = static_cast<uint32_t>((image_.size() + 3) / 4 * 4);
    image_.resize(offset + size);
    return offset;
}

void DbxWriter::put32(uint32_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) image_.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t DbxWriter::get32(uint32_t at) const {
    uint32_t value = 0;
    // Builds the value from the highest byte down, the reverse of put32's byte order.
    for (int i = 3; i >= 0; --i) value = value << 8 | image_.at(at + i);
    return value;
}

}  // namespace dbxfix
