/*
 * Grows by at least half again: size_ 80 asked for 100 becomes 120, keeping only the first keep
 * bytes.
 */
#include "ByteBuffer.h"

#include <algorithm>
#include <cstring>

void ByteBuffer::grow(size_t size, size_t keep) {
    if (size <= size_) return;
    const size_t grown = std::max(size, size_ + size_ / 2);
    std::unique_ptr<BYTE[]> bytes(new BYTE[grown]);
    if (keep) std::memcpy(bytes.get(), data_.get(), std::min(keep, size_));
    data_ = std::move(bytes);
    size_ = grown;
}
