/*
 * Converts between bytes and base64 text with Crypto++ filters. The encoder runs with line breaks
 * off, and its ASCII output is turned into a CString through UTF-8.
 */
#include "Base64.h"

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>

namespace settings::details {

CString base64Encode(const std::string& bytes) {
    std::string encoded;
    CryptoPP::StringSource(bytes, true, new CryptoPP::Base64Encoder(new CryptoPP::StringSink(encoded), false));
    return CString::fromUtf8(encoded);
}

std::string base64Decode(const CString& text) {
    std::string narrow;
    for (char16_t ch : text.view()) {
        if (ch == 0) break;
        // Characters outside ASCII are outside the alphabet as well.
        narrow += ch < 0x80 ? static_cast<char>(ch) : '\x80';
    }
    std::string decoded;
    CryptoPP::StringSource(narrow, true, new CryptoPP::Base64Decoder(new CryptoPP::StringSink(decoded)));
    return decoded;
}

}  // namespace settings::details
