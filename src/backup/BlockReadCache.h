#pragma once
// Reads a file that nobody writes while it is open through a few cached
// blocks: the small reads of a walk through the index (a header, a link, a
// name) mostly fall near each other, and a block costs one system call where
// each of them cost one. Safe to share between threads.
#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/WinTypes.h"

class BlockReadCache {
public:
    explicit BlockReadCache(HANDLE file) : file_(file) {}

    // As platform::readAt: `read` falls short at the end of the file; false
    // with the last error set when the file cannot be read.
    bool readAt(uint64_t offset, void* buffer, size_t count, size_t& read);

private:
    static constexpr size_t kBlockSize = 64 * 1024;
    static constexpr uint64_t kNoBlock = ~uint64_t{0};

    struct Block {
        uint64_t offset = kNoBlock;
        std::vector<BYTE> bytes;  // shorter than a block at the end of the file
        uint64_t lastUse = 0;
    };

    // The cached block at the aligned offset, read in place of the one used
    // longest ago when it is not there; null when the read failed.
    const Block* blockAt(uint64_t offset);

    HANDLE file_;
    std::mutex lock_;
    std::array<Block, 4> blocks_;
    uint64_t uses_ = 0;
};
