#pragma once
// A file read, or read and written, through a few cached 64 KiB blocks: the
// small reads and writes of an index walk or of records being added (a
// header, a link, a name) mostly fall near each other, and a block costs one
// system call where each of them cost one. Safe to share between threads.
//
// Reading: for a file nobody writes while it is open. Writing back: for a
// file nobody else opens while this cache holds it (a private working copy):
// written bytes stay in the blocks until a block is pushed out for another
// one or flush() is called, and the file's length is the cache's.
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/text/WinTypes.h"

class BlockCache {
public:
    // A reading cache.
    explicit BlockCache(HANDLE file);
    // A write-back cache over a file of `size` bytes.
    BlockCache(HANDLE file, uint64_t size);

    bool writesBack() const { return writesBack_; }
    // As platform::readAt: `read` falls short at the end of the file; false
    // with the last error set when the file cannot be read.
    bool readAt(uint64_t offset, void* buffer, size_t count, size_t& read);
    // Write-back caches only. False with the last error set when a block
    // that had to be pushed out could not be written; the file is then
    // incomplete.
    bool writeAt(uint64_t offset, const void* data, size_t count);
    // Writes every changed block into the file.
    bool flush();

private:
    static constexpr size_t kBlockSize = 64 * 1024;
    static constexpr uint64_t kNoBlock = ~uint64_t{0};

    struct Block {
        uint64_t offset = kNoBlock;
        // Reading: shorter than a block at the end of the file. Writing back:
        // always a whole block; bytes past the file's end are zero.
        std::vector<BYTE> bytes;
        uint64_t lastUse = 0;
        bool changed = false;
    };

    // The cached block at the aligned offset, read in place of the one used
    // longest ago when it is not there; null when a read or the write of the
    // block pushed out failed.
    Block* blockAt(uint64_t offset);
    bool load(Block& block, uint64_t offset);
    bool writeOut(Block& block);

    HANDLE file_;
    const bool writesBack_;
    uint64_t size_ = 0;
    std::mutex lock_;
    std::vector<Block> blocks_;
    uint64_t uses_ = 0;
};
