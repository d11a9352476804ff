/*
 * Cuts the raw input into segments, each preceded by up to 32 KiB of the bytes before it, and
 * hands every full segment to the worker pool as a task returning its compressed bytes. The
 * futures queue in submission order, and collect takes only from the head, so output stays in
 * order whatever finishes first. The header goes out before the first bytes and the Adler-32 of
 * the raw input after the last segment. Then the state resets for the next stream.
 */
#include "SegmentedDeflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "CompressionProbe.h"
#include "WorkerPool.h"

namespace {

constexpr int kDeflateLevel = 9;
constexpr int kStoredLevel = 0;
// Negative window bits make zlib write raw deflate without its own header and trailer; this class
// adds both itself.
constexpr int kRawWindowBits = -15;
constexpr int kMemoryLevel = 8;
// Equal to the 2^15-byte window, so a segment's dictionary covers every distance a match may
// reach.
constexpr size_t kDictionaryBytes = size_t{1} << 15;
// CMF: deflate with a 2^15-byte window; FLG: the highest level, no dictionary.
constexpr BYTE kZlibHeader[] = {0x78, 0xDA};

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(what);
}

// One raw deflate state per level and pool thread, reset for every segment.
class RawDeflater {
public:
    explicit RawDeflater(int level) {
        check(deflateInit2(&stream_, level, Z_DEFLATED, kRawWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) == Z_OK,
              "SegmentedDeflate: zlib cannot start");
    }
    ~RawDeflater() { deflateEnd(&stream_); }
    RawDeflater(const RawDeflater&) = delete;
    RawDeflater& operator=(const RawDeflater&) = delete;

    // The first `dictionary` bytes of `input` only prime the window and are not emitted; the reset
    // keeps state from the previous segment out.
    std::vector<BYTE> compress(const std::vector<BYTE>& input, size_t dictionary, bool last) {
        check(deflateReset(&stream_) == Z_OK, "SegmentedDeflate: zlib cannot restart");
        if (dictionary)
            check(deflateSetDictionary(&stream_, input.data(), static_cast<uInt>(dictionary)) == Z_OK,
                  "SegmentedDeflate: zlib refused the dictionary");
        const size_t length = input.size() - dictionary;
        // The slack and the doubling in the loop keep a flush marker from running out of room.
        std::vector<BYTE> output(deflateBound(&stream_, static_cast<uLong>(length)) + 16);
        stream_.next_in = const_cast<BYTE*>(input.data() + dictionary);
        stream_.avail_in = static_cast<uInt>(length);
        size_t produced = 0;
        while (true) {
            stream_.next_out = output.data() + produced;
            stream_.avail_out = static_cast<uInt>(output.size() - produced);
            const int result = deflate(&stream_, last ? Z_FINISH : Z_SYNC_FLUSH);
            produced = output.size() - stream_.avail_out;
            check(result == Z_OK || result == Z_STREAM_END || result == Z_BUF_ERROR, "SegmentedDeflate: zlib failed");
            // A sync flush is complete when all input is taken and output room is left; the final
            // segment stops only at the stream end.
            if (result == Z_STREAM_END || (!last && stream_.avail_in == 0 && stream_.avail_out != 0)) break;
            output.resize(output.size() * 2);
        }
        output.resize(produced);
        return output;
    }

private:
    z_stream stream_{};
};

std::vector<BYTE> deflateSegment(const std::vector<BYTE>& input, size_t dictionary, bool last) {
    // One state per pool thread means no locking; the reset in compress keeps the reuse from
    // mixing segments.
    thread_local RawDeflater searching(kDeflateLevel);
    thread_local RawDeflater storing(kStoredLevel);
    const size_t length = input.size() - dictionary;
    thread_local CompressionProbe probe;
    // An empty segment, possible only as the last, skips the probe and goes through the searching
    // state.
    const bool stored = length > 0 && probe.startsIncompressible(input.data() + dictionary, length);
    return (stored ? storing : searching).compress(input, dictionary, last);
}

}  // namespace

void SegmentedDeflate::start() {
    // Segments still running own their bytes; their results are not waited for.
    underWay_.clear();
    filling_.clear();
    dictionary_ = 0;
    // Adler-32 starts at 1, and the sum covers the raw bytes as they arrive, independent of where
    // segments split.
    adler_ = 1;
    headerWritten_ = false;
}

void SegmentedDeflate::add(const BYTE* data, size_t length, bool last, ByteBuffer& output, size_t& produced) {
    if (!headerWritten_) {
        append(kZlibHeader, sizeof kZlibHeader, output, produced);
        headerWritten_ = true;
    }
    if (length) adler_ = static_cast<uint32_t>(libdeflate_adler32(adler_, data, length));
    while (length > 0) {
        // filling_ holds dictionary_ history bytes plus new bytes, so room is what is left of
        // 262144 new bytes; after the first submit, dictionary_ is 32768 and room is 262144 again.
        const size_t room = dictionary_ + kSegmentBytes - filling_.size();
        const size_t taken = std::min(room, length);
        filling_.insert(filling_.end(), data, data + taken);
        data += taken;
        length -= taken;
        // The last segment is sent with the end of the stream, so it can close it.
        if (taken == room && (length > 0 || !last)) submit(false);
    }
    if (last) {
        submit(true);
        collect(true, output, produced);
        // The Adler-32 trailer is big-endian; start() then clears the state so the next add writes
        // a new header.
        const BYTE trailer[] = {static_cast<BYTE>(adler_ >> 24), static_cast<BYTE>(adler_ >> 16),
                                static_cast<BYTE>(adler_ >> 8), static_cast<BYTE>(adler_)};
        append(trailer, sizeof trailer, output, produced);
        start();
        return;
    }
    collect(false, output, produced);
}

void SegmentedDeflate::submit(bool last) {
    std::vector<BYTE> next;
    // Up to the last 32 KiB of this segment become the next one's dictionary, copied before
    // filling_ is moved into the task.
    const size_t reach = std::min(kDictionaryBytes, filling_.size());
    next.reserve(reach + kSegmentBytes);
    next.assign(filling_.end() - static_cast<std::ptrdiff_t>(reach), filling_.end());
    underWay_.push_back(WorkerPool::shared().submit(
        [input = std::move(filling_), dictionary = dictionary_, last] { return deflateSegment(input, dictionary, last); }));
    filling_ = std::move(next);
    dictionary_ = reach;
}

void SegmentedDeflate::collect(bool all, ByteBuffer& output, size_t& produced) {
    // Enough under way to keep every pool thread busy, few enough to bound memory.
    const size_t most = all ? 0 : WorkerPool::shared().threads() + 2;
    while (!underWay_.empty()) {
        std::future<std::vector<BYTE>>& head = underWay_.front();
        const bool ready = head.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        // A head that is not ready blocks only while more than `most` are pending; get() rethrows
        // a failed segment's exception out of add.
        if (!ready && underWay_.size() <= most) return;
        const std::vector<BYTE> segment = head.get();
        underWay_.pop_front();
        append(segment.data(), segment.size(), output, produced);
    }
}

void SegmentedDeflate::append(const BYTE* data, size_t length, ByteBuffer& output, size_t& produced) {
    // The buffer is grown to produced + length before the copy.
    output.grow(produced + length, produced);
    std::memcpy(output.data() + produced, data, length);
    produced += length;
}
