#include "backup/HashingProcessingFilter.h"

#include <gtest/gtest.h>

#include "StageRunner.h"

namespace {

template <class Hash>
CString digestOf(const std::string& data, size_t blockSize = 16384) {
    CString result = u"stale";
    HashingProcessingFilter<Hash> stage(&result);
    EXPECT_TRUE(result.IsEmpty());
    EXPECT_EQ(testsupport::runStage(stage, data, blockSize), data);
    return result;
}

TEST(HashingProcessingFilter, DigestTextsInTheLibraryByteOrder) {
    EXPECT_EQ(digestOf<CryptoPP::CRC32>("abc"), u"C2412435");
    EXPECT_EQ(digestOf<CryptoPP::Adler32>("abc"), u"024D0127");
    EXPECT_EQ(digestOf<CryptoPP::Weak1::MD5>("abc"), u"900150983CD24FB0D6963F7D28E17F72");
}

TEST(HashingProcessingFilter, NoBytesAtAll) {
    EXPECT_EQ(digestOf<CryptoPP::CRC32>(""), u"00000000");
    EXPECT_EQ(digestOf<CryptoPP::Adler32>(""), u"00000001");
    EXPECT_EQ(digestOf<CryptoPP::Weak1::MD5>(""), u"D41D8CD98F00B204E9800998ECF8427E");
}

TEST(HashingProcessingFilter, BlocksHashAsOneStreamAndBeginStartsAnew) {
    const std::string data = testsupport::noise(40000);
    EXPECT_EQ(digestOf<CryptoPP::Weak1::MD5>(data, 7), digestOf<CryptoPP::Weak1::MD5>(data));

    CString result;
    HashingProcessingFilter<CryptoPP::CRC32> stage(&result);
    testsupport::runStage(stage, data);
    testsupport::runStage(stage, "abc");
    EXPECT_EQ(result, u"C2412435");
}

}  // namespace
