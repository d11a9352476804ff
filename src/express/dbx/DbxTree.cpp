#include "DbxTree.h"

#include <set>

#include "DbxBytes.h"
#include "DbxException.h"

namespace dbx_files {

namespace {

constexpr uint32_t kNodeSize = 0x27C;
constexpr uint32_t kMaxEntries = 51;
constexpr uint32_t kEntrySize = 12;
// Each value is the offset of a record, and a record takes at least its
// 12-byte header: a larger count than that cannot be true of the file.
constexpr uint32_t kSmallestRecord = 12;
// The trees of real files are a few levels deep; a chain of nodes deeper than
// this comes from a damaged file and would run the stack out.
constexpr int kMaxDepth = 64;

}  // namespace

// What one reading of the tree keeps while it descends: every node met, so a
// node reached twice (which would walk on forever) is an error.
struct DbxTree::Walk {
    BackupInputSource& source;
    std::set<uint32_t> visited;
};

DbxTree::DbxTree(BackupInputSource& source, uint32_t root, uint32_t count) {
    if (root == 0 || count == 0) return;
    if (count > source.getSize() / kSmallestRecord) throw DbxException("Error allocating memory !");
    values_.resize(count);
    Walk walk{source, {}};
    readNode(walk, root, 0, 0, count, 0);
}

uint32_t DbxTree::getValue(uint32_t position) const {
    if (position >= values_.size()) throw DbxException("Wrong index !");
    return values_[position];
}

void DbxTree::readNode(Walk& walk, uint32_t node, uint32_t parent, uint32_t start, uint32_t expected, int depth) {
    const uint64_t total = values_.size();
    if (uint64_t{start} + expected > total) throw DbxException("To many values to read !");
    if (depth > kMaxDepth || !walk.visited.insert(node).second) throw DbxException("Wrong parent !");
    const std::vector<BYTE> bytes = readBytes(walk.source, node, kNodeSize, "Error reading node from input stream !");
    if (le32(&bytes[0x00]) != node) throw DbxException("Wrong object marker !");
    if (le32(&bytes[0x0C]) != parent) throw DbxException("Wrong parent !");
    const uint32_t entries = bytes[0x11];
    if (entries > kMaxEntries) throw DbxException("Wrong value for entries !");

    uint64_t found = 0;
    if (const uint32_t child = le32(&bytes[0x08]); child != 0) {
        const uint32_t childCount = le32(&bytes[0x14]);
        readNode(walk, child, node, start, childCount, depth + 1);
        found = childCount;
    }
    for (uint32_t i = 0; i < entries; ++i) {
        const BYTE* entry = &bytes[0x18 + i * kEntrySize];
        if (const uint32_t value = le32(entry); value != 0) {
            if (start + found + 1 > total) throw DbxException("To many values !");
            values_[start + found] = value;
            ++found;
        }
        if (const uint32_t child = le32(entry + 4); child != 0) {
            const uint32_t childCount = le32(entry + 8);
            readNode(walk, child, node, static_cast<uint32_t>(start + found), childCount, depth + 1);
            found += childCount;
        }
    }
    if (found != expected) throw DbxException("Wrong number of values found!");
}

}  // namespace dbx_files
