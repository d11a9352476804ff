#include "HashingProcessingFilter.h"

CString digestText(const BYTE* digest, size_t length) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string text;
    text.reserve(2 * length);
    for (size_t i = 0; i < length; ++i) {
        text += kDigits[digest[i] >> 4];
        text += kDigits[digest[i] & 0x0F];
    }
    return CString(std::move(text));
}

template class HashingProcessingFilter<CryptoPP::Adler32>;
template class HashingProcessingFilter<CryptoPP::CRC32>;
template class HashingProcessingFilter<CryptoPP::Weak1::MD5>;
