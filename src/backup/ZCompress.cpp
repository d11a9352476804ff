#include "ZCompress.h"

#include <libdeflate.h>

#include <algorithm>
#include <new>
#include <stdexcept>

namespace {

constexpr int kDeflateLevel = 9;
constexpr int kStoredLevel = 0;
constexpr int kProbeLevel = 1;
constexpr int kLog2WindowSize = 15;
constexpr int kMemoryLevel = 8;
// Samples of this size tell compressible data from data that is not.
constexpr size_t kSampleBytes = 16384;
// Whole buffers shorter than this are compressed without looking first.
constexpr size_t kSampledWholeBytes = 4 * kSampleBytes;
// A stream in pieces is looked at again after this many bytes.
constexpr uint64_t kStreamSampleInterval = 256 * 1024;
// Output of the fastest level at or above this share of its input means the
// bytes do not compress.
constexpr double kIncompressibleShare = 0.97;
constexpr size_t kOutputStep = 64 * 1024;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(what);
}

}  // namespace

void ZCompress::FreeCompressor::operator()(libdeflate_compressor* compressor) const {
    libdeflate_free_compressor(compressor);
}

ZCompress::ZCompress()
    : whole_(libdeflate_alloc_compressor(kDeflateLevel)),
      stored_(libdeflate_alloc_compressor(kStoredLevel)),
      probe_(libdeflate_alloc_compressor(kProbeLevel)) {
    if (!whole_ || !stored_ || !probe_) throw std::bad_alloc();
}

ZCompress::~ZCompress() {
    if (zlibReady_) deflateEnd(&stream_);
}

bool ZCompress::begin() {
    streaming_ = false;
    sinceSample_ = 0;
    // A stream broken off half-way must not reach into the next one.
    if (zlibReady_) deflateReset(&stream_);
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

bool ZCompress::incompressible(const BYTE* data, size_t length) {
    const size_t bound = libdeflate_deflate_compress_bound(probe_.get(), length);
    scratch_.grow(bound);
    const size_t packed = libdeflate_deflate_compress(probe_.get(), data, length, scratch_.data(), scratch_.size());
    return packed == 0 || static_cast<double>(packed) >= kIncompressibleShare * static_cast<double>(length);
}

// Three samples: the start, the middle and the end. One compressible part
// is reason enough to search the whole buffer.
bool ZCompress::looksIncompressible(const BYTE* data, size_t length) {
    const size_t sample = std::min(kSampleBytes, length);
    for (const size_t at : {size_t{0}, (length - sample) / 2, length - sample})
        if (!incompressible(data + at, sample)) return false;
    return true;
}

void ZCompress::startStream() {
    if (!zlibReady_) {
        check(deflateInit2(&stream_, kDeflateLevel, Z_DEFLATED, kLog2WindowSize, kMemoryLevel, Z_DEFAULT_STRATEGY) ==
                  Z_OK,
              "ZCompress: zlib cannot start");
        zlibReady_ = true;
        level_ = kDeflateLevel;
    }
    streaming_ = true;
    // zlib keeps the level of the stream before; a new one starts at the highest.
    useLevel(kDeflateLevel);
}

const BYTE* ZCompress::compressPiece(const BYTE* input, uint64_t length, uint64_t& outputLength, bool last) {
    if (!streaming_) startStream();
    produced_ = 0;
    if (length > 0 && (sinceSample_ == 0 || sinceSample_ >= kStreamSampleInterval)) {
        const size_t sample = static_cast<size_t>(std::min<uint64_t>(kSampleBytes, length));
        useLevel(incompressible(input, sample) ? kStoredLevel : kDeflateLevel);
        sinceSample_ = 0;
    }
    sinceSample_ += length;
    // zlib counts its input in 32 bits.
    for (uint64_t done = 0; done < length;) {
        const uInt piece = static_cast<uInt>(std::min<uint64_t>(length - done, 1u << 30));
        stream_.next_in = const_cast<BYTE*>(input + done);
        stream_.avail_in = piece;
        drain(Z_NO_FLUSH);
        done += piece;
    }
    if (last) {
        drain(Z_FINISH);
        streaming_ = false;
        deflateReset(&stream_);
    }
    outputLength = produced_;
    return produced_ ? output_.data() : nullptr;
}

void ZCompress::makeRoom() {
    output_.grow(produced_ + kOutputStep, produced_);
    stream_.next_out = output_.data() + produced_;
    stream_.avail_out = static_cast<uInt>(std::min<size_t>(output_.size() - produced_, 1u << 30));
}

void ZCompress::useLevel(int level) {
    if (level == level_) return;
    stream_.avail_in = 0;
    // Switching compresses what zlib holds at the old level first, which
    // needs room; without enough it changes nothing and may be asked again.
    while (true) {
        makeRoom();
        const uInt room = stream_.avail_out;
        const int result = deflateParams(&stream_, level, Z_DEFAULT_STRATEGY);
        produced_ += room - stream_.avail_out;
        if (result == Z_OK) break;
        check(result == Z_BUF_ERROR, "ZCompress: zlib refused the level");
    }
    level_ = level;
}

void ZCompress::drain(int flush) {
    while (true) {
        makeRoom();
        const uInt room = stream_.avail_out;
        const int result = deflate(&stream_, flush);
        produced_ += room - stream_.avail_out;
        if (result == Z_STREAM_END) return;
        check(result == Z_OK || result == Z_BUF_ERROR, "ZCompress: zlib failed");
        if (flush != Z_FINISH && stream_.avail_in == 0 && stream_.avail_out != 0) return;
    }
}
