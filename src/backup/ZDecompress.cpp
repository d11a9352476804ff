/*
 * Decompresses one zlib stream per begin. When a stream arrives in a single call, libdeflate
 * decompresses it into a buffer that is doubled up to a limit. If the output still does not fit,
 * or the stream comes in pieces, zlib's inflate handles it with its state kept across calls.
 * streaming_ marks an inflate stream under way and ended_ marks that zlib has seen the stream end;
 * begin and fail reset them. Each call's output is written from the start of output_, overwriting
 * the previous call's output.
 */
#include "ZDecompress.h"

#include <cryptopp/cryptlib.h>
#include <libdeflate.h>

#include <algorithm>
#include <new>

namespace {

// A positive window size of 8 to 15 makes inflateInit2 expect and check the zlib header and
// trailer.
constexpr int kLog2WindowSize = 15;
constexpr size_t kOutputStep = 256 * 1024;
// How much a whole stream may give in one go before it is inflated by zlib
// instead; a buffer of this size is tried first, so most streams inflate in
// one call.
constexpr size_t kFirstGuessFactor = 4;
constexpr size_t kWholeOutputLimit = 64 * 1024 * 1024;

}  // namespace

void ZDecompress::FreeDecompressor::operator()(libdeflate_decompressor* decompressor) const {
    libdeflate_free_decompressor(decompressor);
}

ZDecompress::ZDecompress() : whole_(libdeflate_alloc_decompressor()) {
    if (!whole_) throw std::bad_alloc();
}

ZDecompress::~ZDecompress() {
    // Only a z_stream that inflateInit2 set up may be ended.
    if (zlibReady_) inflateEnd(&stream_);
}

bool ZDecompress::begin() {
    streaming_ = false;
    ended_ = false;
    if (zlibReady_) inflateReset(&stream_);
    return true;
}

bool ZDecompress::finish() {
    return true;
}

void ZDecompress::fail(const char* text) {
    // Clearing streaming_ makes the next call start a fresh stream instead of continuing a failed
    // one.
    streaming_ = false;
    throw CryptoPP::Exception(CryptoPP::Exception::INVALID_DATA_FORMAT, text);
}

const BYTE* ZDecompress::process(const BYTE* input, uint64_t inputLength, uint64_t& outputLength, bool last) {
    // When decompressWhole gives up, the same whole input goes to zlib from its start.
    if (!streaming_ && last && decompressWhole(input, static_cast<size_t>(inputLength), outputLength))
        return outputLength ? output_.data() : nullptr;
    return decompressPiece(input, inputLength, outputLength, last);
}

bool ZDecompress::decompressWhole(const BYTE* input, size_t length, uint64_t& outputLength) {
    // Example: a 100000-byte input first gets 4 * 100000 + 262144 = 662144 bytes of room, doubled
    // on each "insufficient space" and capped at 64 MiB; after a failed try at the cap, zlib takes
    // over.
    size_t room = std::max(output_.size(), kFirstGuessFactor * length + kOutputStep);
    while (true) {
        room = std::min(room, kWholeOutputLimit);
        output_.grow(room);
        size_t consumed = 0, produced = 0;
        const libdeflate_result result =
            libdeflate_zlib_decompress_ex(whole_.get(), input, length, output_.data(), room, &consumed, &produced);
        if (result == LIBDEFLATE_SUCCESS) {
            // A stream that ends before the input does is rejected, not silently cut.
            if (consumed != length) fail("ZDecompress: bytes after the end of the zlib stream");
            outputLength = produced;
            return true;
        }
        if (result != LIBDEFLATE_INSUFFICIENT_SPACE) fail("ZDecompress: damaged zlib stream");
        if (room == kWholeOutputLimit) return false;
        room *= 2;
    }
}

void ZDecompress::startStream() {
    if (!zlibReady_) {
        if (inflateInit2(&stream_, kLog2WindowSize) != Z_OK) throw std::bad_alloc();
        zlibReady_ = true;
    } else {
        inflateReset(&stream_);
    }
    streaming_ = true;
    ended_ = false;
}

void ZDecompress::makeRoom() {
    // Makes room for another kOutputStep bytes after the produced_ bytes already written, then
    // points zlib at the free space, capped at 2^30 bytes to fit uInt.
    output_.grow(produced_ + kOutputStep, produced_);
    stream_.next_out = output_.data() + produced_;
    stream_.avail_out = static_cast<uInt>(std::min<size_t>(output_.size() - produced_, 1u << 30));
}

const BYTE* ZDecompress::decompressPiece(const BYTE* input, uint64_t length, uint64_t& outputLength, bool last) {
    if (!streaming_) startStream();
    // Output is counted per call, so each call's result starts at the front of output_.
    produced_ = 0;
    for (uint64_t done = 0; done < length;) {
        if (ended_) fail("ZDecompress: bytes after the end of the zlib stream");
        // Input is fed in pieces of at most 2^30 bytes, because avail_in is a uInt.
        const uInt piece = static_cast<uInt>(std::min<uint64_t>(length - done, 1u << 30));
        stream_.next_in = const_cast<BYTE*>(input + done);
        stream_.avail_in = piece;
        while (stream_.avail_in > 0 && !ended_) {
            makeRoom();
            const uInt room = stream_.avail_out;
            const int result = inflate(&stream_, Z_NO_FLUSH);
            produced_ += room - stream_.avail_out;
            // Z_BUF_ERROR only means no progress was possible this round; the loop then makes more
            // room.
            if (result == Z_STREAM_END) ended_ = true;
            else if (result != Z_OK && result != Z_BUF_ERROR) fail("ZDecompress: damaged zlib stream");
        }
        // Input left over after zlib reported the end means bytes follow the stream.
        if (stream_.avail_in > 0) fail("ZDecompress: bytes after the end of the zlib stream");
        done += piece;
    }
    if (last) {
        // Output zlib held back for want of room comes out with the end; no
        // progress without more input means the stream was cut short.
        while (!ended_) {
            makeRoom();
            const uInt room = stream_.avail_out;
            const int result = inflate(&stream_, Z_NO_FLUSH);
            produced_ += room - stream_.avail_out;
            if (result == Z_STREAM_END) ended_ = true;
            else if (result == Z_BUF_ERROR && stream_.avail_out > 0) fail("ZDecompress: the zlib stream ends too early");
            else if (result != Z_OK && result != Z_BUF_ERROR) fail("ZDecompress: damaged zlib stream");
        }
        streaming_ = false;
    }
    outputLength = produced_;
    return produced_ ? output_.data() : nullptr;
}
