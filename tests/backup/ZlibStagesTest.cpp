#include <cryptopp/filters.h>
#include <cryptopp/zlib.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>
#include <vector>

#include "StageRunner.h"
#include "support/ChildProcess.h"
#include "backup/ZCompress.h"
#include "backup/ZDecompress.h"

namespace {

std::string text(size_t length) {
    static const std::string words = "the quick brown fox jumps over the lazy dog, backup and restore; ";
    std::string out;
    while (out.size() < length) out += words;
    out.resize(length);
    return out;
}

TEST(ZlibStages, RoundTrip) {
    const std::string cases[] = {"",          std::string(1, '\0'),      "abc",
                                 text(40000), testsupport::noise(70000), text(100000) + testsupport::noise(5000)};
    ZCompress compress;
    ZDecompress decompress;
    for (const std::string& data : cases) {
        const std::string packed = testsupport::runStage(compress, data);
        EXPECT_EQ(testsupport::runStage(decompress, packed, 1000), data) << data.size();
    }
}

TEST(ZlibStages, EmptyStreamIsAWholeZlibStream) {
    ZCompress compress;
    const std::string packed = testsupport::runStage(compress, "");
    ASSERT_GE(packed.size(), 6u);  // header, an empty block, the Adler-32 of nothing
    EXPECT_EQ(packed.substr(packed.size() - 4), std::string("\0\0\0\1", 4));
}

TEST(ZlibStages, EveryStreamIsNewAndAtTheHighestLevel) {
    ZCompress compress;
    const std::string data = text(50000);
    const std::string first = testsupport::runStage(compress, data);
    const std::string second = testsupport::runStage(compress, data);
    EXPECT_EQ(first, second);
    // CMF 0x78: deflate with a 2^15 window; FLG 0xDA: the highest level.
    ASSERT_GE(second.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(second[0]), 0x78);
    EXPECT_EQ(static_cast<unsigned char>(second[1]), 0xDA);
    EXPECT_LT(second.size(), data.size() / 20);
}

TEST(ZlibStages, DamagedStreamThrows) {
    ZCompress compress;
    ZDecompress decompress;
    const std::string packed = testsupport::runStage(compress, text(5000));
    std::string badTrailer = packed;
    badTrailer.back() ^= 1;
    std::string badBlock = packed;
    badBlock[2] = static_cast<char>(0xFF);  // a reserved block type
    const struct {
        const char* name;
        std::string bytes;
    } damaged[] = {
        {"trailer", badTrailer},
        {"block", badBlock},
        {"cut short", packed.substr(0, packed.size() / 2)},
        {"bytes after the end", packed + "x"},
        {"nothing", ""},
    };
    // Whole in one call and in pieces.
    for (const auto& c : damaged) {
        for (const size_t block : {size_t{16384}, size_t{7}}) {
            EXPECT_THROW(testsupport::runStage(decompress, c.bytes, block), CryptoPP::Exception) << c.name << block;
            // A damaged stream does not spoil the next one.
            EXPECT_EQ(testsupport::runStage(decompress, packed, block), text(5000)) << c.name << block;
        }
    }
}

// What the crypto library's zlib classes, which wrote and read every
// storage before, make of the same bytes.
std::string libraryCompress(const std::string& data) {
    std::string out;
    CryptoPP::ZlibCompressor compressor(new CryptoPP::StringSink(out), 9, 15, true);
    compressor.Put(reinterpret_cast<const BYTE*>(data.data()), data.size());
    compressor.MessageEnd();
    return out;
}

std::string libraryDecompress(const std::string& packed) {
    std::string out;
    CryptoPP::ZlibDecompressor decompressor(new CryptoPP::StringSink(out));
    decompressor.Put(reinterpret_cast<const BYTE*>(packed.data()), packed.size());
    decompressor.MessageEnd();
    return out;
}

struct Sample {
    const char* name;
    std::string data;
};

std::vector<Sample> samples() {
    return {
        {"empty", ""},
        {"one byte", std::string(1, 'a')},
        {"text", text(40000)},
        {"noise", testsupport::noise(300000)},
        {"zeros", std::string(3000000, '\0')},
        {"noise then text", testsupport::noise(300000, 3) + text(600000)},
        {"text then noise", text(600000) + testsupport::noise(300000, 4)},
    };
}

// Whole in one call (libdeflate) and in pieces (zlib) of several sizes.
const size_t kBlockings[] = {size_t{1} << 30, 16384, 1000, 262144};

TEST(ZlibStages, StreamsAreReadByTheLibraryAndReadTheLibrarys) {
    ZCompress compress;
    ZDecompress decompress;
    for (const Sample& sample : samples()) {
        const std::string theirs = libraryCompress(sample.data);
        for (const size_t block : kBlockings) {
            const std::string ours = testsupport::runStage(compress, sample.data, block);
            EXPECT_EQ(libraryDecompress(ours), sample.data) << sample.name << " " << block;
            EXPECT_EQ(testsupport::runStage(decompress, theirs, block), sample.data) << sample.name << " " << block;
        }
    }
}

TEST(ZlibStages, IncompressibleBytesAreStoredAndTheRestStillCompresses) {
    // Stored blocks cost 5 bytes per block of up to 65535; a search for
    // matches in them would find nothing.
    auto storedSize = [](size_t n) { return n + n / 1000 + 64; };
    const struct {
        const char* name;
        std::string data;
        size_t most;
    } cases[] = {
        {"noise", testsupport::noise(1000000, 5), storedSize(1000000)},
        // A stream in pieces is looked at again every 256 KiB: a compressible
        // part may start stored, but most of it is compressed.
        {"noise then text", testsupport::noise(1000000, 6) + text(3000000), storedSize(1000000) + 3000000 / 10},
        {"text then noise", text(3000000) + testsupport::noise(1000000, 7), storedSize(1000000) + 3000000 / 10},
    };
    ZCompress compress;
    for (const auto& c : cases) {
        for (const size_t block : kBlockings) {
            const std::string packed = testsupport::runStage(compress, c.data, block);
            EXPECT_LE(packed.size(), c.most) << c.name << " " << block;
            EXPECT_EQ(libraryDecompress(packed), c.data) << c.name << " " << block;
        }
    }
}

// A stream in pieces is compressed in segments on several threads; where
// the segments start must not depend on how the pieces are cut, and a
// stream broken off must leave nothing in the next.
TEST(ZlibStages, AStreamInPiecesIsTheSameHoweverItIsCut) {
    const std::string data = text(1500000) + testsupport::noise(700000, 8) + text(300001);
    ZCompress compress;
    const std::string first = testsupport::runStage(compress, data, 262144);
    EXPECT_EQ(libraryDecompress(first), data);
    for (const size_t block : {size_t{1000}, size_t{16384}, size_t{700001}})
        EXPECT_EQ(testsupport::runStage(compress, data, block), first) << block;

    EXPECT_TRUE(compress.begin());
    uint64_t produced = 0;
    compress.process(reinterpret_cast<const BYTE*>(data.data()), 600000, produced, false);
    EXPECT_EQ(testsupport::runStage(compress, data, 16384), first);
}

TEST(ZlibStages, SegmentsStillFindMatchesAcrossTheirBorders) {
    // Noise and text that repeat every 20,000 bytes, within the 32 KiB a
    // match may reach back: a segment that could not look into the one
    // before would hold its first noise again.
    const std::string unit = testsupport::noise(8000, 9) + text(12000);
    std::string data;
    while (data.size() < 3000000) data += unit;
    ZCompress compress;
    const std::string packed = testsupport::runStage(compress, data, 262144);
    EXPECT_EQ(libraryDecompress(packed), data);
    EXPECT_LE(packed.size(), libraryCompress(data).size() * 101 / 100);
}

// A backup run in a forked child (as the crash tests do) after its parent
// compressed in segments: the child has none of the pool's threads and must
// not wait for them.
TEST(ZlibStages, AForkedChildCompressesLargeEntriesToo) {
    const std::string data = text(2000000);
    ZCompress compress;
    const std::string parent = testsupport::runStage(compress, data, 65536);
    const auto child = testsupport::runInChild([&] {
        ZCompress own;
        if (testsupport::runStage(own, data, 65536) != parent) _exit(1);
    });
    EXPECT_EQ(child.exitCode, 0) << child.err;
}

// Stores compress several large entries at once, all on the one pool.
TEST(ZlibStagesConcurrency, StreamsSideBySideGiveWhatEachGivesAlone) {
    std::vector<std::string> inputs;
    for (unsigned seed = 0; seed < 4; ++seed)
        inputs.push_back(text(400000 + seed * 100000) + testsupport::noise(300000, seed + 20) + text(200000));
    std::vector<std::string> alone;
    ZCompress compress;
    for (const std::string& input : inputs) alone.push_back(testsupport::runStage(compress, input, 65536));

    std::vector<std::string> together(inputs.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < inputs.size(); ++i)
        threads.emplace_back([&, i] {
            ZCompress own;
            together[i] = testsupport::runStage(own, inputs[i], 65536);
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(together, alone);
}

}  // namespace
