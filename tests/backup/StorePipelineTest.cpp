// The chains a store and a restore build: compression, cipher, checksum and
// MD5 on the way in; MD5, checksum, cipher and decompression on the way out.
#include <gtest/gtest.h>

#include "StageRunner.h"
#include "backup/CipherFilterFactory.h"
#include "backup/HashingProcessingFilter.h"
#include "backup/PipeMaker.h"
#include "backup/ZCompress.h"
#include "backup/ZDecompress.h"

namespace {

struct Digests {
    CString checksum;
    CString md5;
};

std::unique_ptr<ProcessingFilter> checksumStage(const CString& method, CString* result) {
    if (method == u"FastAES") return std::make_unique<HashingProcessingFilter<CryptoPP::Adler32>>(result);
    return std::make_unique<HashingProcessingFilter<CryptoPP::CRC32>>(result);
}

std::string store(const CString& method, bool compress, const std::string& data, Digests& digests) {
    PipeMaker pipe;
    if (compress) pipe.add(std::make_unique<ZCompress>());
    pipe.add(createEncryptFilter(method, u"pw"));
    pipe.add(checksumStage(method, &digests.checksum));
    pipe.add(std::make_unique<HashingProcessingFilter<CryptoPP::Weak1::MD5>>(&digests.md5));
    return testsupport::runStage(pipe, data);
}

std::string restore(const CString& method, bool compressed, const std::string& stored, Digests& digests) {
    PipeMaker pipe;
    pipe.add(std::make_unique<HashingProcessingFilter<CryptoPP::Weak1::MD5>>(&digests.md5));
    pipe.add(checksumStage(method, &digests.checksum));
    pipe.add(createDecryptFilter(method, u"pw"));
    if (compressed) pipe.add(std::make_unique<ZDecompress>());
    return testsupport::runStage(pipe, stored);
}

TEST(StorePipeline, RestoreGivesBackWhatWasStoredWithTheSameDigests) {
    // Short incompressible inputs make the enciphered tail end on every
    // possible block boundary, including a final call that deciphers to no
    // new bytes while the decompressor behind still needs its stream end.
    for (const char16_t* method : {u"", u"DES", u"AES", u"FastAES"}) {
        for (bool compress : {false, true}) {
            for (size_t n = 0; n < 48; ++n) {
                const std::string data = testsupport::noise(n, static_cast<unsigned>(n + 9));
                Digests in, out;
                const std::string stored = store(method, compress, data, in);
                const std::string context = CString(method).toUtf8() + (compress ? " zlib " : " ") + std::to_string(n);
                ASSERT_EQ(restore(method, compress, stored, out), data) << context;
                EXPECT_EQ(in.md5, out.md5) << context;
                EXPECT_EQ(in.checksum, out.checksum) << context;
            }
        }
    }
}

TEST(StorePipeline, LargeMixedInput) {
    const std::string data = testsupport::noise(100000) + std::string(200000, 'z') + testsupport::noise(33333, 2);
    Digests in, out;
    const std::string stored = store(u"AES", true, data, in);
    EXPECT_LT(stored.size(), data.size());
    EXPECT_EQ(restore(u"AES", true, stored, out), data);
    EXPECT_EQ(in.md5, out.md5);
    EXPECT_EQ(in.checksum.GetLength(), 8);
}

}  // namespace
