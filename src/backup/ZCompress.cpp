#include "ZCompress.h"

#include <libdeflate.h>

#include <algorithm>
#include <new>
#include <stdexcept>

namespace {

constexpr int kDeflateLevel = 9;
constexpr int kStoredLevel = 0;
// Whole buffers shorter than this are compressed without looking first.
constexpr size_t kSampledWholeBytes = 4 * CompressionProbe::kSampleBytes;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(what);
}

}  // namespace

void ZCompress::FreeCompressor::operator()(libdeflate_compressor* compressor) const {
    libdeflate_free_compressor(compressor);
}

ZCompress::ZCompress()
    : whole_(libdeflate_alloc_compressor(kDeflateLevel)),
      stored_(libdeflate_alloc_compressor(kStoredLevel)) {
    if (!whole_ || !stored_) throw std::bad_alloc();
}

bool ZCompress::begin() {
    // A stream broken off half-way must not reach into the next one, nor
    // keep its segments.
    if (streaming_) segments_.start();
    streaming_ = false;
    return true;
}

bool ZCompress::finish() {
    return true;
}

const BYTE* ZCompress::process(const BYTE* input, uint64_t inputLength, uint64_t& outputLength, bool last) {
    if (!streaming_ && last) return compressWhole(input, static_cast<size_t>(inputLength), outputLength);
    return compressPiece(input, inputLength, outputLength, last);
}

const BYTE* ZCompress::compressWhole(const BYTE* input, size_t length, uint64_t& outputLength) {
    libdeflate_compressor* compressor =
        length >= kSampledWholeBytes && looksIncompressible(input, length) ? stored_.get() : whole_.get();
    const size_t bound = libdeflate_zlib_compress_bound(compressor, length);
    output_.grow(bound);
    outputLength = libdeflate_zlib_compress(compressor, input, length, output_.data(), output_.size());
    // The bound always holds the output.
    check(outputLength != 0, "ZCompress: libdeflate gave no output");
    return output_.data();
}

// Three samples: the start, the middle and the end. One compressible part
// is reason enough to search the whole buffer.
bool ZCompress::looksIncompressible(const BYTE* data, size_t length) {
    const size_t sample = std::min(CompressionProbe::kSampleBytes, length);
    for (const size_t at : {size_t{0}, (length - sample) / 2, length - sample})
        if (!probe_.startsIncompressible(data + at, sample)) return false;
    return true;
}

const BYTE* ZCompress::compressPiece(const BYTE* input, uint64_t length, uint64_t& outputLength, bool last) {
    streaming_ = !last;
    size_t produced = 0;
    segments_.add(input, static_cast<size_t>(length), last, output_, produced);
    outputLength = produced;
    return produced ? output_.data() : nullptr;
}
