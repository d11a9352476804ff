#pragma once
// zlib-format (RFC 1950) compression at the highest level with a 2^15-byte
// window; each stream is a complete zlib stream, which any zlib reader takes.
//
// A stream handed over whole in one call (last set) is compressed in one go
// by libdeflate, about twice as fast as zlib at the same level. A stream that
// comes in pieces is compressed by zlib as it comes, so memory stays bounded
// for large entries. Either way, data that does not compress (already
// compressed or enciphered files) is stored in stored blocks instead of being
// searched for matches that are not there, as the crypto library's
// compressor did with its "detect uncompressible" option.
#include <zlib.h>

#include <memory>
#include <vector>

#include "ByteBuffer.h"
#include "ProcessingFilter.h"

struct libdeflate_compressor;

class ZCompress : public ProcessingFilter {
public:
    ZCompress();
    ~ZCompress() override;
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
    // Whether a sample of the bytes hardly compresses even at the fastest level.
    bool incompressible(const BYTE* data, size_t length);
    bool looksIncompressible(const BYTE* data, size_t length);
    void startStream();
    void useLevel(int level);
    // Runs zlib over what it holds until it wants more input, or, with
    // Z_FINISH, to the end of the stream.
    void drain(int flush);
    void makeRoom();

    Compressor whole_;
    Compressor stored_;
    Compressor probe_;
    ByteBuffer scratch_;
    ByteBuffer output_;
    size_t produced_ = 0;
    z_stream stream_{};
    bool zlibReady_ = false;
    // A stream is under way in zlib (it came in pieces).
    bool streaming_ = false;
    int level_ = 0;
    uint64_t sinceSample_ = 0;
};
