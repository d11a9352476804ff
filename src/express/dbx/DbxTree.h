#pragma once
// One index tree of a mail-store file: the offsets of its records, in index
// order. The tree is read whole when it is made.
#include <cstdint>
#include <vector>

#include "backup/BackupInputSource.h"

namespace dbx_files {

class DbxTree {
public:
    // A root of 0 is a file without this tree: no node is read and the tree
    // is empty.
    DbxTree(BackupInputSource& source, uint32_t root, uint32_t count);

    uint32_t count() const { return static_cast<uint32_t>(values_.size()); }
    // The value at `position`, 0 to count() - 1.
    uint32_t getValue(uint32_t position) const;

private:
    struct Walk;
    void readNode(Walk& walk, uint32_t node, uint32_t parent, uint32_t start, uint32_t expected, int depth);

    std::vector<uint32_t> values_;
};

}  // namespace dbx_files
