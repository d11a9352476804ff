/*
 * Turns byte buffers into upper-case hexadecimal and back, and returns MD5 digests in the same
 * form. hexDecode keeps scanf's lenient reading for pairs that are not two plain digits, and
 * hexToInt64 builds on it.
 */
#include "HexText.h"

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/md5.h>

#include <cstdio>

#include "TextEncodings.h"

CString bytesToHex(const BYTE* bytes, size_t count) {
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    std::u16string text;
    text.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return CString(std::move(text));
}

namespace {

int digitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

}  // namespace

bool hexDecode(const CString& text, BYTE* out, size_t count) {
    // Only a text that is too long is refused; a shorter one still decodes. For example, "A" with
    // count 2 gives bytes 0x0A and 0: sscanf reads the lone digit, and the absent pair reads
    // nothing.
    if (static_cast<size_t>(text.GetLength()) > 2 * count) {
        std::fill(out, out + count, BYTE(0));
        return false;
    }
    const std::u16string& digits = text.str();
    for (size_t i = 0; i < count; ++i) {
        // Two digits read as scanf reads them; digests and chunk names are
        // read this way for every record of an index.
        const int high = 2 * i + 1 < digits.size() ? digitValue(digits[2 * i]) : -1;
        const int low = high >= 0 ? digitValue(digits[2 * i + 1]) : -1;
        if (low >= 0) {
            out[i] = static_cast<BYTE>(high << 4 | low);
            continue;
        }
        // scanf's own reading of "%02X" (blanks skipped, a sign accepted),
        // from this pair to the end of the text.
        const std::string rest = text.Mid(static_cast<int>(2 * i)).toUtf8();
        unsigned int value = 0;
        out[i] = std::sscanf(rest.c_str(), "%02X", &value) == 1 ? static_cast<BYTE>(value) : 0;
    }
    return true;
}

uint64_t hexToInt64(const CString& text) {
    BYTE bytes[8];
    if (!hexDecode(text, bytes, sizeof bytes)) return 0;
    uint64_t value = 0;
    // Byte 0 ends up lowest: "0100" decodes to bytes 01, 00 and six zeros, which gives 1.
    for (int i = 7; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

CString md5OfBytes(const BYTE* bytes, size_t count) {
    BYTE digest[CryptoPP::Weak::MD5::DIGESTSIZE];
    CryptoPP::Weak::MD5().CalculateDigest(digest, bytes, count);
    return bytesToHex(digest, sizeof digest);
}

CString md5OfString(const CString& text) {
    // The text is hashed as UTF-16LE, so "A" is hashed as the two bytes 41 00.
    const std::string bytes = utf16LeBytes(text);
    return md5OfBytes(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
}
