/*
 * Converts between CString and bytes. Text becomes UTF-16 little-endian bytes, and pairs of bytes
 * become text again. File names are encoded as Base32 of those bytes through Crypto++ filters. The
 * Ansi helpers are UTF-8.
 */
#include "TextEncodings.h"

#include <cryptopp/base32.h>
#include <cryptopp/filters.h>

namespace {

// Appended to an odd-length byte string before it becomes text, and stripped again when the text
// becomes bytes.
constexpr char kOddTail[] = {'\x00', '\xFE', '\xFF'};

CString fromUtf16LeBytes(const std::string& bytes) {
    // size / 2 units: an odd final byte is left out.
    std::u16string text(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                        static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    return CString(std::move(text));
}

}  // namespace

std::string utf16LeBytes(const CString& text) {
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.GetLength()) * 2);
    for (const char16_t unit : text.view()) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

CString encodeFileName(const CString& name) {
    // Crypto++'s Base32 alphabet is this one; its lower-case form is ours.
    std::string encoded;
    const std::string bytes = utf16LeBytes(name);
    // The encoder is set to lower case, with ':' between groups of 1000 characters and no
    // terminator.
    CryptoPP::StringSource(bytes, true,
                           new CryptoPP::Base32Encoder(new CryptoPP::StringSink(encoded), false, 1000, ":", ""));
    return CString::fromUtf8(encoded);
}

CString decodeFileName(const CString& text) {
    std::string bytes;
    // The decoder reads the UTF-8 bytes of the text.
    CryptoPP::StringSource(toAnsiString(text), true, new CryptoPP::Base32Decoder(new CryptoPP::StringSink(bytes)));
    return fromUtf16LeBytes(bytes);
}

CString bytesToCString(const std::string& bytes) {
    // An odd length becomes even: 5 bytes plus the 3-byte tail make 8 bytes, or 4 units, and the
    // last unit is made from the tail alone.
    if (bytes.size() % 2 == 0) return fromUtf16LeBytes(bytes);
    return fromUtf16LeBytes(bytes + std::string(kOddTail, sizeof kOddTail));
}

std::string cstringToBytes(const CString& text) {
    std::string bytes = utf16LeBytes(text);
    const std::string_view tail(kOddTail, sizeof kOddTail);
    // Only a trailing copy of the tail is removed, which restores the 5 bytes of the example in
    // bytesToCString.
    if (bytes.size() >= tail.size() && std::string_view(bytes).substr(bytes.size() - tail.size()) == tail)
        bytes.resize(bytes.size() - tail.size());
    return bytes;
}

// The "Ansi" form is UTF-8 here.
std::string toAnsiString(const CString& text) { return text.toUtf8(); }

CString fromAnsiString(const std::string& text) { return CString::fromUtf8(text); }
