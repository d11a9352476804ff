#pragma once
// Hexadecimal texts of bytes: digests, GUID parts and 64-bit numbers.
#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"

// Two upper-case digits per byte ("%02X"), in order.
CString bytesToHex(const BYTE* bytes, size_t count);

// Reads `count` bytes, byte i as "%02X" from character 2i on (either case); a
// pair that cannot be read gives 0. A text longer than 2 x count characters
// zeroes the buffer and gives false.
bool hexDecode(const CString& text, BYTE* out, size_t count);

// Eight bytes by hexDecode, the first pair the lowest byte; 0 when the text
// is too long.
uint64_t hexToInt64(const CString& text);

// MD5 of the bytes, as bytesToHex.
CString md5OfBytes(const BYTE* bytes, size_t count);
// MD5 of the text's UTF-16LE bytes (no terminator), as bytesToHex.
CString md5OfString(const CString& text);
