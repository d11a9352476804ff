/*
 * Converts version times to and from record names.
 */
#include "VersionKey.h"

#include "shared/HexText.h"

namespace backup {

CString versionKey(ULONGLONG time) {
    BYTE bytes[8];
    // Byte i holds bits 8i to 8i+7, so the low byte comes first.
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<BYTE>(time >> (8 * i));
    return bytesToHex(bytes, sizeof bytes);
}

ULONGLONG versionTime(const CString& key) { return hexToInt64(key); }

}  // namespace backup
