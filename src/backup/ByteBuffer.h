#pragma once
// The output buffer of a pipe stage: it only grows (by at least half again,
// so output that comes in steps is copied a bounded number of times), and
// what it adds is not zeroed, since every byte handed on was written first.
// Entries of up to tens of megabytes pass through in one piece; zeroing
// their room every time it grew cost as much as copying it.
#include <cstddef>
#include <memory>

#include "platform/text/WinTypes.h"

class ByteBuffer {
public:
    BYTE* data() { return data_.get(); }
    size_t size() const { return size_; }
    // Room for at least `size` bytes; the first `keep` bytes stay.
    void grow(size_t size, size_t keep = 0);

private:
    std::unique_ptr<BYTE[]> data_;
    size_t size_ = 0;
};
