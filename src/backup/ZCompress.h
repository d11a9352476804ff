#pragma once
// zlib-format (RFC 1950) compression at the highest level with a 2^15-byte
// window; each stream is a complete zlib stream, which any zlib reader takes.
//
// A stream handed over whole in one call (last set) is compressed in one go
// by libdeflate, about twice as fast as zlib at the same level. A stream that
// comes in pieces is compressed as it comes, in segments on every core, so
// memory stays bounded and a large entry is not left to one thread. Either
// way, data that does not compress (already compressed or enciphered files)
// is stored in stored blocks instead of being searched for matches that are
// not there, as the crypto library's compressor did with its "detect
// uncompressible" option.
#include <memory>

#include "ByteBuffer.h"
#include "CompressionProbe.h"
#include "ProcessingFilter.h"
#include "SegmentedDeflate.h"

struct libdeflate_compressor;

class ZCompress : public ProcessingFilter {
public:
    ZCompress();
    ~ZCompress() override = default;
    ZCompress(const ZCompress&) = delete;
    ZCompress& operator=(const ZCompress&) = delete;

    bool begin() override;
    bool finish() override;
    const BYTE* process(const BYTE* input, uint64_t inputLength, uint64_t& outputLength, bool last) override;

private:
    struct FreeCompressor {
        void operator()(libdeflate_compressor* compressor) const;
    };
    using Compressor = std::unique_ptr<libdeflate_compressor, FreeCompressor>;

    const BYTE* compressWhole(const BYTE* input, size_t length, uint64_t& outputLength);
    const BYTE* compressPiece(const BYTE* input, uint64_t length, uint64_t& outputLength, bool last);
    bool looksIncompressible(const BYTE* data, size_t length);

    Compressor whole_;
    Compressor stored_;
    CompressionProbe probe_;
    ByteBuffer output_;
    SegmentedDeflate segments_;
    // A stream is under way in segments (it came in pieces).
    bool streaming_ = false;
};
