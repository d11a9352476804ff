#include <cryptopp/zlib.h>
#include <gtest/gtest.h>

#include "StageRunner.h"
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
    EXPECT_THROW(testsupport::runStage(decompress, badTrailer), CryptoPP::Exception);
    EXPECT_THROW(testsupport::runStage(decompress, packed.substr(0, packed.size() / 2)), CryptoPP::Exception);
    // A damaged stream does not spoil the next one.
    EXPECT_EQ(testsupport::runStage(decompress, packed), text(5000));
}

}  // namespace
