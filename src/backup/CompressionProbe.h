#pragma once
// Tells bytes that compress from bytes that do not (already compressed or
// enciphered files) by compressing a sample at the fastest level: searching
// such bytes at the highest level finds nothing and costs the most.
#include <cstddef>
#include <memory>

#include "ByteBuffer.h"
#include "platform/text/WinTypes.h"

struct libdeflate_compressor;

class CompressionProbe {
public:
    // The bytes a sample takes at most.
    static constexpr size_t kSampleBytes = 16384;

    CompressionProbe();

    // Whether the first sample of the bytes hardly compresses.
    bool startsIncompressible(const BYTE* data, size_t length);

private:
    struct FreeCompressor {
        void operator()(libdeflate_compressor* compressor) const;
    };

    std::unique_ptr<libdeflate_compressor, FreeCompressor> fastest_;
    ByteBuffer scratch_;
};
