#pragma once
// A stage that passes its bytes on unchanged and, at the end of the stream,
// writes the digest as upper-case hexadecimal text in the byte order the
// crypto library gives it (CRC-32 least significant byte first, Adler-32 most
// significant first, MD5 as standard).
//
// The digest is named by the crypto library's class, as the stored format
// defines it; CRC-32 and Adler-32 are computed by libdeflate (Checksum32.h),
// which gives the same digests at many times the speed.
#ifndef CRYPTOPP_ENABLE_NAMESPACE_WEAK
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#endif
#include <cryptopp/adler32.h>
#include <cryptopp/crc.h>
#include <cryptopp/md5.h>

#include "Checksum32.h"
#include "ProcessingFilter.h"
#include "platform/text/CString.h"
#include "shared/HexText.h"

// What computes the digest a crypto library class names.
template <class Hash>
struct DigestEngine {
    using type = Hash;
};
template <>
struct DigestEngine<CryptoPP::CRC32> {
    using type = Crc32;
};
template <>
struct DigestEngine<CryptoPP::Adler32> {
    using type = Adler32;
};

template <class Hash>
class HashingProcessingFilter : public ProcessingFilter {
public:
    // The result string is not owned and must outlive the stage.
    explicit HashingProcessingFilter(CString* result) : result_(result) { result_->Empty(); }

    bool begin() override {
        result_->Empty();
        hash_.Restart();
        return true;
    }

    bool finish() override {
        BYTE digest[Engine::DIGESTSIZE];
        hash_.Final(digest);
        *result_ = bytesToHex(digest, sizeof digest);
        return true;
    }

    const BYTE* process(const BYTE* input, uint64_t inputLength, uint64_t& outputLength, bool) override {
        hash_.Update(input, inputLength);
        outputLength = inputLength;
        return input;
    }

private:
    using Engine = typename DigestEngine<Hash>::type;
    CString* result_;
    Engine hash_;
};

extern template class HashingProcessingFilter<CryptoPP::Adler32>;
extern template class HashingProcessingFilter<CryptoPP::CRC32>;
extern template class HashingProcessingFilter<CryptoPP::Weak1::MD5>;
