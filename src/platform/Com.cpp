/*
 * Makes random version-4 GUIDs: it fills 16 bytes from the kernel's getrandom, then packs them
 * big-endian into the GUID fields, marking the version and variant bits.
 */
#include "Com.h"

#include <sys/random.h>

#include <cerrno>

#include "LastError.h"

HRESULT CoCreateGuid(GUID* guid) {
    if (!guid) return E_FAIL;
    BYTE bytes[16];
    size_t done = 0;
    // getrandom may return fewer bytes than asked or be interrupted, so it loops; EINTR is retried
    // and any other error fails with the last error set.
    while (done < sizeof bytes) {
        const ssize_t n = getrandom(bytes + done, sizeof bytes - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            platform::setLastErrorFromErrno(errno);
            return E_FAIL;
        }
        done += static_cast<size_t>(n);
    }
    // Bytes 12 34 56 78 give Data1 0x12345678.
    guid->Data1 = static_cast<DWORD>(bytes[0]) << 24 | static_cast<DWORD>(bytes[1]) << 16 |
                  static_cast<DWORD>(bytes[2]) << 8 | bytes[3];
    guid->Data2 = static_cast<WORD>(bytes[4] << 8 | bytes[5]);
    // Version 4 (random) and the RFC 4122 variant, as the system generator marks them.
    guid->Data3 = static_cast<WORD>(((bytes[6] & 0x0F) | 0x40) << 8 | bytes[7]);
    // The top two bits become 10, the RFC 4122 variant.
    guid->Data4[0] = static_cast<BYTE>((bytes[8] & 0x3F) | 0x80);
    for (int i = 1; i < 8; ++i) guid->Data4[i] = bytes[8 + i];
    return S_OK;
}
