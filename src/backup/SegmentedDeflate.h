#pragma once
// One zlib stream (RFC 1950, highest level, 2^15-byte window) compressed in
// segments of fixed size on the shared worker pool, so that a large entry
// uses every core instead of one. Each segment is raw deflate primed with
// the 32 KiB before it, so matches still reach back across segment borders;
// it ends on a byte boundary with an empty stored block (the last one with
// the final block), so the segments joined in order are one deflate stream,
// which any zlib reader takes. The Adler-32 of the whole follows it.
//
// Segment borders depend only on the count of bytes, never on how the bytes
// came in or on timing: the same input always gives the same stream. A
// segment whose start hardly compresses is stored rather than searched.
#include <cstdint>
#include <deque>
#include <future>
#include <vector>

#include "ByteBuffer.h"
#include "platform/text/WinTypes.h"

class SegmentedDeflate {
public:
    // Starts a new stream; a stream broken off before is dropped.
    void start();
    // Takes the next bytes of the stream and appends to `output`, from
    // `produced` on, what is compressed so far, in order. With `last` the
    // stream ends: everything up to the trailer is appended. Throws when
    // compressing failed.
    void add(const BYTE* data, size_t length, bool last, ByteBuffer& output, size_t& produced);

    static constexpr size_t kSegmentBytes = 256 * 1024;

private:
    void submit(bool last);
    // Appends the finished segments at the head; with `all` it waits for
    // every one, else only as long as too many are under way.
    void collect(bool all, ByteBuffer& output, size_t& produced);
    void append(const BYTE* data, size_t length, ByteBuffer& output, size_t& produced);

    std::deque<std::future<std::vector<BYTE>>> underWay_;
    // The 32 KiB before the segment, then the segment's own bytes.
    std::vector<BYTE> filling_;
    size_t dictionary_ = 0;
    uint32_t adler_ = 1;
    bool headerWritten_ = false;
};
