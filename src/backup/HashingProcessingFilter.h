#pragma once
// A stage that passes its bytes on unchanged and, at the end of the stream,
// writes the digest as upper-case hexadecimal text in the byte order the
// crypto library gives it (CRC-32 least significant byte first, Adler-32 most
// significant first, MD5 as standard).
#ifndef CRYPTOPP_ENABLE_NAMESPACE_WEAK
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#endif
#include <cryptopp/adler32.h>
#include <cryptopp/crc.h>
#include <cryptopp/md5.h>

#include "ProcessingFilter.h"
#include "platform/CString.h"
#include "shared/HexText.h"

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
        BYTE digest[Hash::DIGESTSIZE];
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
    CString* result_;
    Hash hash_;
};

extern template class HashingProcessingFilter<CryptoPP::Adler32>;
extern template class HashingProcessingFilter<CryptoPP::CRC32>;
extern template class HashingProcessingFilter<CryptoPP::Weak1::MD5>;
