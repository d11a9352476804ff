/*
 * Serves reads from the held copy and refuses any range that runs past its end.
 */
#include "MemoryInputSource.h"

#include <algorithm>

bool MemoryInputSource::read(BYTE* buffer, uint64_t length, uint64_t offset) {
    // Subtracting rather than adding means a huge length or offset cannot wrap.
    if (offset > data_.size() || length > data_.size() - offset) return false;
    std::copy_n(data_.begin() + static_cast<ptrdiff_t>(offset), length, buffer);
    return true;
}
