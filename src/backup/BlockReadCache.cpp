/*
 * Reads a file through four 64 KiB blocks aligned to their size, under one mutex. readAt splits a
 * request at block boundaries, and blockAt finds each block or reloads the one with the oldest use
 * stamp.
 */
#include "BlockReadCache.h"

#include <algorithm>
#include <cstring>

#include "platform/FileApi.h"

bool BlockReadCache::readAt(uint64_t offset, void* buffer, size_t count, size_t& read) {
    // A read as large as a block gains nothing from the cache and would push
    // out the blocks the walk comes back to.
    if (count >= kBlockSize) return platform::readAt(file_, offset, buffer, count, read);
    std::lock_guard guard(lock_);
    read = 0;
    // Offset 65530 with count 10 takes 6 bytes from the block at 0 and 4 from the one at 65536.
    while (read < count) {
        const uint64_t at = offset + read;
        const Block* block = blockAt(at - at % kBlockSize);
        if (!block) return false;
        const size_t start = static_cast<size_t>(at - block->offset);
        if (start >= block->bytes.size()) break;
        const size_t length = std::min(count - read, block->bytes.size() - start);
        std::memcpy(static_cast<BYTE*>(buffer) + read, block->bytes.data() + start, length);
        read += length;
        if (block->bytes.size() < kBlockSize) break;
    }
    return true;
}

const BlockReadCache::Block* BlockReadCache::blockAt(uint64_t offset) {
    const auto found = std::find_if(blocks_.begin(), blocks_.end(), [&](const Block& b) { return b.offset == offset; });
    Block& block = found != blocks_.end()
                       ? *found
                       : *std::min_element(blocks_.begin(), blocks_.end(),
                                           [](const Block& a, const Block& b) { return a.lastUse < b.lastUse; });
    block.lastUse = ++uses_;
    if (found != blocks_.end()) return &block;
    // Marked empty before the read, so a failed read leaves no block claiming the new offset with
    // old bytes.
    block.offset = kNoBlock;
    block.bytes.resize(kBlockSize);
    size_t length = 0;
    if (!platform::readAt(file_, offset, block.bytes.data(), kBlockSize, length)) return nullptr;
    // Trimmed to what was read, so a short block tells readAt the file ends there.
    block.bytes.resize(length);
    block.offset = offset;
    return &block;
}
