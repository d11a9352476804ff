#pragma once
// What one reading of a mail-store file has met so far: every record and
// text block, by offset, and the bytes they take. In a sound file no two
// messages share a record or a block, and no two of them share bytes, so a
// file that names one again, or whose records and blocks together claim more
// bytes than it holds, is damaged. Without this, index values that all name
// one record with a long text would read that text once for every value.
#include <cstdint>
#include <unordered_set>

namespace dbx_files {

class DbxVisited {
public:
    explicit DbxVisited(uint64_t fileSize) : fileSize_(fileSize) {}

    // The record or block at `offset` taking `length` bytes; one met before,
    // or one that leaves the file fewer bytes than claimed so far, raises a
    // DbxException.
    void claim(uint32_t offset, uint64_t length);

private:
    uint64_t fileSize_;
    uint64_t claimed_ = 0;
    std::unordered_set<uint32_t> offsets_;
};

}  // namespace dbx_files
