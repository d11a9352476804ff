/*
 * fromHex and toHex convert between raw bytes and spaced upper-case hex, so expected layouts can
 * be written and failures printed as readable text.
 */
#pragma once
// Byte strings written as hexadecimal, for golden layouts.
#include <string>

namespace testbytes {

// "04 00 41" -> the three bytes; blanks are ignored.
inline std::string fromHex(const std::string& hex) {
    std::string bytes;
    int high = -1;
    for (const char c : hex) {
        if (c == ' ') continue;
        // OR-ing 0x20 lowers a letter, so 'B' and 'b' both give 11; a decimal digit gives its
        // distance from '0'.
        const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        if (high < 0) {
            high = digit;
        } else {
            // Two digits make one byte, high digit first. "4 1" gives 0x41 because blanks are
            // skipped, and a lone final digit is dropped.
            bytes.push_back(static_cast<char>(high << 4 | digit));
            high = -1;
        }
    }
    return bytes;
}

inline std::string toHex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (const unsigned char c : bytes) {
        // Bytes are separated by single spaces, with none leading or trailing.
        if (!hex.empty()) hex.push_back(' ');
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 15]);
    }
    return hex;
}

}  // namespace testbytes
