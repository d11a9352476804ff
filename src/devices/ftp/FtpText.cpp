/*
 * Checks and encodes text bound for the server: isSafeArgument rejects CR, LF and NUL, and
 * encodePath percent-encodes each byte outside the unreserved set, keeping "/" so the segments
 * stay apart.
 */
#include "FtpText.h"

namespace FTP {

bool isSafeArgument(std::string_view text) {
    // The explicit length 3 keeps the NUL in the set; the literal alone would end before it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string encodePath(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(path.size());
    for (const char ch : path) {
        const auto byte = static_cast<unsigned char>(ch);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~' ||
                           byte == '/';
        if (plain) {
            encoded += ch;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}

}  // namespace FTP
