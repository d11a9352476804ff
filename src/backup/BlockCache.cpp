/*
 * Reads, and in a write-back cache also writes, through a fixed set of 64 KiB blocks aligned to
 * their size, all under one mutex. readAt and writeAt split a request at block boundaries and get
 * each block from blockAt. blockAt reuses the block with the oldest use stamp, writing it out
 * first if it changed. A write-back cache keeps the file's length in size_, which writeAt extends
 * and writeOut uses to cut the last block short.
 */
#include "BlockCache.h"

#include <algorithm>
#include <cstring>

#include "platform/files/FileApi.h"

namespace {

constexpr size_t kReadingBlocks = 4;
// Records are added at the end and linked to their parent and first sibling,
// which lie mostly near the end too: 2 MiB hold what a run comes back to.
constexpr size_t kWritingBlocks = 32;

}  // namespace

BlockCache::BlockCache(HANDLE file) : file_(file), writesBack_(false), blocks_(kReadingBlocks) {}

BlockCache::BlockCache(HANDLE file, uint64_t size)
    : file_(file), writesBack_(true), size_(size), blocks_(kWritingBlocks) {}

bool BlockCache::readAt(uint64_t offset, void* buffer, size_t count, size_t& read) {
    read = 0;
    // A read as large as a block gains nothing from a reading cache and would
    // push out the blocks the walk comes back to.
    if (!writesBack_ && count >= kBlockSize) return platform::readAt(file_, offset, buffer, count, read);
    std::lock_guard guard(lock_);
    // A write-back cache answers from its own length, not the file's: with size_ 100, offset 90
    // and count 20, count becomes 10, and an offset at or past size_ reads nothing.
    if (writesBack_) count = offset >= size_ ? 0 : static_cast<size_t>(std::min<uint64_t>(count, size_ - offset));
    while (read < count) {
        const uint64_t at = offset + read;
        // With 64 KiB blocks, offset 65530 and count 10 take 6 bytes from the block at 0, then 4
        // from the block at 65536.
        const Block* block = blockAt(at - at % kBlockSize);
        if (!block) return false;
        const size_t start = static_cast<size_t>(at - block->offset);
        if (start >= block->bytes.size()) break;
        const size_t length = std::min(count - read, block->bytes.size() - start);
        std::memcpy(static_cast<BYTE*>(buffer) + read, block->bytes.data() + start, length);
        read += length;
        // A reading block shorter than a whole block ends the file, so nothing follows it.
        if (block->bytes.size() < kBlockSize) break;
    }
    return true;
}

bool BlockCache::writeAt(uint64_t offset, const void* data, size_t count) {
    std::lock_guard guard(lock_);
    for (size_t done = 0; done < count;) {
        const uint64_t at = offset + done;
        Block* block = blockAt(at - at % kBlockSize);
        if (!block) return false;
        const size_t start = static_cast<size_t>(at - block->offset);
        const size_t length = std::min(count - done, kBlockSize - start);
        std::memcpy(block->bytes.data() + start, static_cast<const BYTE*>(data) + done, length);
        block->changed = true;
        done += length;
    }
    size_ = std::max(size_, offset + count);
    return true;
}

bool BlockCache::flush() {
    std::lock_guard guard(lock_);
    for (Block& block : blocks_)
        if (!writeOut(block)) return false;
    return true;
}

BlockCache::Block* BlockCache::blockAt(uint64_t offset) {
    const auto found = std::find_if(blocks_.begin(), blocks_.end(), [&](const Block& b) { return b.offset == offset; });
    Block& block = found != blocks_.end()
                       ? *found
                       : *std::min_element(blocks_.begin(), blocks_.end(),
                                           [](const Block& a, const Block& b) { return a.lastUse < b.lastUse; });
    block.lastUse = ++uses_;
    if (found != blocks_.end()) return &block;
    if (!writeOut(block) || !load(block, offset)) return nullptr;
    return &block;
}

bool BlockCache::load(Block& block, uint64_t offset) {
    block.offset = kNoBlock;
    block.bytes.resize(kBlockSize);
    size_t length = 0;
    if (!platform::readAt(file_, offset, block.bytes.data(), kBlockSize, length)) return false;
    // A reused block may still hold another offset's bytes, so the part past the file's end is
    // zeroed before a write past the end can expose it.
    if (writesBack_)
        std::fill(block.bytes.begin() + static_cast<std::ptrdiff_t>(length), block.bytes.end(), BYTE{0});
    else
        block.bytes.resize(length);
    block.offset = offset;
    return true;
}

bool BlockCache::writeOut(Block& block) {
    if (!block.changed) return true;
    // Only bytes up to size_ are written: with size_ 70000, the block at 65536 writes 4464 bytes,
    // so the zero tail never lengthens the file.
    const size_t length = static_cast<size_t>(std::min<uint64_t>(kBlockSize, size_ - block.offset));
    if (!platform::writeAt(file_, block.offset, block.bytes.data(), length)) return false;
    block.changed = false;
    return true;
}
