/*
 * Turns the store's folder table and per-folder message tables into bytes and back. Encoding
 * writes a shared header and then each row as it stands, without checking it. Parsing reads
 * through a cursor that throws damagedStore() on any read past the end. A shared header reader
 * checks the magic and version and caps the row count. Each parser then checks the rows one by
 * one, in order.
 */
#include "platform/mail/oestore/StoreTables.h"

#include <algorithm>

#include "platform/mail/oestore/StoreError.h"

namespace platform::oestore {
namespace {

constexpr std::string_view kFolderMagic = "BOEF";
constexpr std::string_view kMessageMagic = "BOEM";
// Any other version in a header is treated as damage, not read differently.
constexpr uint32_t kVersion = 1;
constexpr size_t kFolderRowMinSize = 4 + 4 + 1 + 1;  // the shortest name is one byte
// Three u32 fields (id, flags, size), so every message row has exactly this length.
constexpr size_t kMessageRowSize = 12;

// Least significant byte first: 0x01020304 is written as the bytes 04 03 02 01.
void putU32(std::string& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Reads fields in order; running past the end is damage.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    uint32_t u32() {
        need(4);
        uint32_t value = 0;
        // Each byte goes through unsigned char first, so a byte of 0x80 or more is not
        // sign-extended into the higher bits.
        for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes_[pos_ + i])) << (8 * i);
        pos_ += 4;
        return value;
    }
    uint8_t u8() {
        need(1);
        return static_cast<uint8_t>(bytes_[pos_++]);
    }
    // The view points into the caller's bytes and is valid only while they live, so the parsers
    // copy names into std::string.
    std::string_view take(size_t n) {
        need(n);
        const std::string_view part = bytes_.substr(pos_, n);
        pos_ += n;
        return part;
    }
    size_t left() const { return bytes_.size() - pos_; }

private:
    void need(size_t n) const {
        // pos_ never passes the end, so left() cannot wrap, and a short input fails here instead
        // of reading past it.
        if (left() < n) throw damagedStore();
    }

    std::string_view bytes_;
    size_t pos_ = 0;
};

// Magic, version and next id; the row count, bounded by the bytes left so
// that a forged count never sizes an allocation.
uint32_t readHeader(Reader& in, std::string_view magic, size_t minRowSize, uint32_t& nextId) {
    // The magic is compared byte for byte before the version is read, so a table of the other kind
    // fails at its first bytes.
    if (in.take(magic.size()) != magic || in.u32() != kVersion) throw damagedStore();
    nextId = in.u32();
    const uint32_t count = in.u32();
    // A nextId of 0 is refused because 0 is the root and the "no previous row" mark. The count may
    // be at most the number of whole minimum rows left. For example, with 100 bytes left and
    // 10-byte rows, a count of 11 is damage, so reserve() is never sized by a forged count.
    if (nextId < 1 || count > in.left() / minRowSize) throw damagedStore();
    return count;
}

void putHeader(std::string& out, std::string_view magic, uint32_t nextId, size_t count) {
    out.append(magic);
    putU32(out, kVersion);
    putU32(out, nextId);
    putU32(out, static_cast<uint32_t>(count));
}

}  // namespace

bool isValidFolderName(std::string_view name) {
    // The 255 limit matches the u8 length byte of a folder row.
    if (name.empty() || name.size() > 255) return false;
    return std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

bool sameFolderName(std::string_view a, std::string_view b) {
    // Only A-Z fold, so other bytes (including UTF-8 ones) must match exactly.
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return fold(x) == fold(y); });
}

// The names must already satisfy isValidFolderName, since the length goes into one byte.
std::string encodeFolderTable(const FolderTable& table) {
    std::string out;
    putHeader(out, kFolderMagic, table.nextId, table.rows.size());
    for (const FolderRow& row : table.rows) {
        putU32(out, row.id);
        putU32(out, row.parent);
        out.push_back(static_cast<char>(row.name.size()));
        out.append(row.name);
    }
    return out;
}

// Rows in ascending id order below the next id; a parent is the root or a
// folder listed earlier. A folder is always made after its parent, so a
// parent with a higher id is damage, and with it every cycle.
FolderTable parseFolderTable(std::string_view bytes) {
    Reader in(bytes);
    FolderTable table;
    const uint32_t count = readHeader(in, kFolderMagic, kFolderRowMinSize, table.nextId);
    table.rows.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        FolderRow row;
        row.id = in.u32();
        row.parent = in.u32();
        // A length byte of 0 gives an empty name, which isValidFolderName rejects just below.
        row.name = std::string(in.take(in.u8()));
        // Starting from the root id 0 makes the first row's id at least 1. Each later id must
        // exceed the one before and stay below nextId. For example, with nextId 5, ids 1, 3, 4
        // pass, while 1, 1 or 1, 5 are damage.
        const uint32_t previous = table.rows.empty() ? kRootFolderId : table.rows.back().id;
        if (row.id <= previous || row.id >= table.nextId || !isValidFolderName(row.name)) throw damagedStore();
        if (row.parent != kRootFolderId) {
            // The rows parsed so far are in ascending id order, so a binary search finds the
            // parent only if it was listed earlier.
            const auto parent = std::lower_bound(table.rows.begin(), table.rows.end(), row.parent,
                                                 [](const FolderRow& r, uint32_t id) { return r.id < id; });
            if (parent == table.rows.end() || parent->id != row.parent) throw damagedStore();
        }
        table.rows.push_back(std::move(row));
    }
    // Folder rows vary in length, so bytes left after the last row are caught only here.
    if (in.left() != 0) throw damagedStore();
    return table;
}

std::string encodeMessageTable(const MessageTable& table) {
    std::string out;
    putHeader(out, kMessageMagic, table.nextId, table.rows.size());
    for (const MessageRow& row : table.rows) {
        putU32(out, row.id);
        putU32(out, row.flags);
        putU32(out, row.size);
    }
    return out;
}

MessageTable parseMessageTable(std::string_view bytes) {
    Reader in(bytes);
    MessageTable table;
    const uint32_t count = readHeader(in, kMessageMagic, kMessageRowSize, table.nextId);
    // Message rows have a fixed size, so the exact length is checked up front. size_t{count} keeps
    // count times 12 from overflowing 32 bits.
    if (in.left() != size_t{count} * kMessageRowSize) throw damagedStore();
    table.rows.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        MessageRow row;
        row.id = in.u32();
        row.flags = in.u32();
        row.size = in.u32();
        // Message ids start above 0, so 0 is used as the "before the first row" value.
        const uint32_t previous = table.rows.empty() ? 0 : table.rows.back().id;
        if (row.id <= previous || row.id >= table.nextId) throw damagedStore();
        table.rows.push_back(row);
    }
    return table;
}

}  // namespace platform::oestore
