/*
 * Converts GUIDs between the struct, its 16 bytes in memory order and the grouped hexadecimal
 * text. toString goes through toBytes and fromString through fromBytes, so the text always carries
 * Data1 to Data3 as little-endian bytes.
 */
#include "Guid.h"

#include "Assertion.h"
#include "HexText.h"

Guid::Guid() { BRIMVEL_ASSERT(SUCCEEDED(::CoCreateGuid(&data_))); }

CString Guid::toString(const Bytes& bytes) {
    // Bytes per group: 4+2+2+2+6 is 16, so the text is 32 digits plus 4 dashes, 36 characters.
    static constexpr int groups[] = {4, 2, 2, 2, 6};
    CString text;
    int at = 0;
    for (int group : groups) {
        if (at > 0) text += u'-';
        text += bytesToHex(bytes.data() + at, group);
        at += group;
    }
    return text;
}

GUID Guid::fromString(const CString& text) {
    struct Part {
        int first, length, byte;
    };
    // Each part is its first character, its digit count and its first byte: {9, 4, 4} reads
    // characters 9 to 12 into bytes 4 and 5, passing over the dash at 8.
    static constexpr Part parts[] = {{0, 8, 0}, {9, 4, 4}, {14, 4, 6}, {19, 4, 8}, {24, 12, 10}};
    Bytes bytes{};
    for (const Part& part : parts) hexDecode(text.Mid(part.first, part.length), bytes.data() + part.byte, part.length / 2);
    return fromBytes(bytes);
}

Guid::Bytes Guid::toBytes(const GUID& guid) {
    Bytes b{};
    for (int i = 0; i < 4; ++i) b[i] = static_cast<BYTE>(guid.Data1 >> (8 * i));
    for (int i = 0; i < 2; ++i) b[4 + i] = static_cast<BYTE>(guid.Data2 >> (8 * i));
    for (int i = 0; i < 2; ++i) b[6 + i] = static_cast<BYTE>(guid.Data3 >> (8 * i));
    for (int i = 0; i < 8; ++i) b[8 + i] = guid.Data4[i];
    return b;
}

GUID Guid::fromBytes(const Bytes& b) {
    GUID guid;
    guid.Data1 = DWORD(b[0]) | DWORD(b[1]) << 8 | DWORD(b[2]) << 16 | DWORD(b[3]) << 24;
    guid.Data2 = static_cast<WORD>(b[4] | b[5] << 8);
    guid.Data3 = static_cast<WORD>(b[6] | b[7] << 8);
    for (int i = 0; i < 8; ++i) guid.Data4[i] = b[8 + i];
    return guid;
}
