#pragma once
// Decompression of one zlib-format stream; the header and the Adler-32
// trailer are checked, and a damaged stream (also one cut short, or with
// bytes after its end) throws CryptoPP::Exception (INVALID_DATA_FORMAT), as
// the crypto library's decompressor did.
//
// A stream handed over whole in one call is decompressed by libdeflate,
// several times faster than zlib; one that comes in pieces by zlib as it
// comes. Any zlib stream is read, whoever wrote it.
#include <zlib.h>

#include <memory>
#include <vector>

#include "ByteBuffer.h"
#include "ProcessingFilter.h"

struct libdeflate_decompressor;

class ZDecompress : public ProcessingFilter {
public:
    ZDecompress();
    ~ZDecompress() override;
    ZDecompress(const ZDecompress&) = delete;
    ZDecompress& operator=(const ZDecompress&) = delete;

    bool begin() override;
    bool finish() override;
    const BYTE* process(const BYTE* input, uint64_t inputLength, uint64_t& outputLength, bool last) override;

private:
    struct FreeDecompressor {
        void operator()(libdeflate_decompressor* decompressor) const;
    };

    // False when the whole output would not fit the bound; zlib takes over.
    bool decompressWhole(const BYTE* input, size_t length, uint64_t& outputLength);
    const BYTE* decompressPiece(const BYTE* input, uint64_t length, uint64_t& outputLength, bool last);
    void startStream();
    void makeRoom();
    [[noreturn]] void fail(const char* text);

    std::unique_ptr<libdeflate_decompressor, FreeDecompressor> whole_;
    ByteBuffer output_;
    size_t produced_ = 0;
    z_stream stream_{};
    bool zlibReady_ = false;
    bool streaming_ = false;
    bool ended_ = false;
};
