/*
 * Checks that HashingProcessingFilter hands its data through unchanged and writes the digest as
 * hex into the CString it was given. The digest must equal the one the Crypto++ class computes in
 * a single call, whatever block sizes split the input, and each run starts a new digest.
 */
#include "backup/HashingProcessingFilter.h"

#include <gtest/gtest.h>

#include "StageRunner.h"

namespace {

template <class Hash>
CString digestOf(const std::string& data, size_t blockSize = 16384) {
    // "stale" checks that constructing the stage clears the result, and the stage's output must
    // equal its input.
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
    // With no bytes at all, each hash's empty-input value is written, not an empty string.
    EXPECT_EQ(digestOf<CryptoPP::CRC32>(""), u"00000000");
    EXPECT_EQ(digestOf<CryptoPP::Adler32>(""), u"00000001");
    EXPECT_EQ(digestOf<CryptoPP::Weak1::MD5>(""), u"D41D8CD98F00B204E9800998ECF8427E");
}

// The digest the crypto library's own class gives, in one call.
template <class Hash>
CString libraryDigest(const std::string& data) {
    Hash hash;
    hash.Update(reinterpret_cast<const BYTE*>(data.data()), data.size());
    BYTE digest[Hash::DIGESTSIZE];
    hash.Final(digest);
    // The digest goes out in the library's byte order, so it can be compared directly with the
    // filter's text.
    return bytesToHex(digest, sizeof digest);
}

TEST(HashingProcessingFilter, ChecksumsEqualTheLibrarysInAnyBlocking) {
    // Lengths around Adler-32's 5552-byte reduction step and the vector
    // widths of the fast implementations; blocks that split them anywhere.
    const size_t lengths[] = {1, 15, 16, 17, 63, 64, 65, 5551, 5552, 5553, 65536, 1000003};
    const size_t blocks[] = {1, 7, 4096, 16384, 1 << 20};
    for (const size_t length : lengths) {
        const std::string data = testsupport::noise(length, static_cast<unsigned>(length));
        const std::string same(length, '\xff');
        for (const size_t block : blocks) {
            // Skips splits of more than 100000 blocks to keep the run short. For example, 1000003
            // bytes in 1-byte or 7-byte blocks are skipped, while 65536 bytes in 1-byte blocks
            // run.
            if (length / block > 100000) continue;
            for (const std::string* input : {&data, &same}) {
                EXPECT_EQ(digestOf<CryptoPP::CRC32>(*input, block), libraryDigest<CryptoPP::CRC32>(*input))
                    << length << " in " << block;
                EXPECT_EQ(digestOf<CryptoPP::Adler32>(*input, block), libraryDigest<CryptoPP::Adler32>(*input))
                    << length << " in " << block;
            }
        }
    }
}

TEST(HashingProcessingFilter, BlocksHashAsOneStreamAndBeginStartsAnew) {
    const std::string data = testsupport::noise(40000);
    EXPECT_EQ(digestOf<CryptoPP::Weak1::MD5>(data, 7), digestOf<CryptoPP::Weak1::MD5>(data));

    CString result;
    HashingProcessingFilter<CryptoPP::CRC32> stage(&result);
    testsupport::runStage(stage, data);
    testsupport::runStage(stage, "abc");
    // The second run yields the CRC of "abc" alone, so running the stage again discards the 40000
    // bytes hashed before.
    EXPECT_EQ(result, u"C2412435");
}

}  // namespace
