/*
 * Compresses at most the first 16384 bytes at libdeflate's fastest level into a reused scratch
 * buffer. It calls the bytes incompressible when the result is at least 97% of the sample or
 * compression gives nothing.
 */
#include "CompressionProbe.h"

#include <libdeflate.h>

#include <algorithm>
#include <new>

namespace {

constexpr int kFastestLevel = 1;
// Output at or above this share of its input means the bytes do not compress.
constexpr double kIncompressibleShare = 0.97;

}  // namespace

void CompressionProbe::FreeCompressor::operator()(libdeflate_compressor* compressor) const {
    libdeflate_free_compressor(compressor);
}

CompressionProbe::CompressionProbe() : fastest_(libdeflate_alloc_compressor(kFastestLevel)) {
    if (!fastest_) throw std::bad_alloc();
}

bool CompressionProbe::startsIncompressible(const BYTE* data, size_t length) {
    const size_t sample = std::min(kSampleBytes, length);
    // Room for the worst case of the sample.
    scratch_.grow(libdeflate_deflate_compress_bound(fastest_.get(), sample));
    const size_t packed = libdeflate_deflate_compress(fastest_.get(), data, sample, scratch_.data(), scratch_.size());
    // An empty input always counts as incompressible, since any packed size is at least 0.97 × 0.
    return packed == 0 || static_cast<double>(packed) >= kIncompressibleShare * static_cast<double>(sample);
}
