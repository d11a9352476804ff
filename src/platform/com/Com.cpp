/*
 * Makes random GUIDs from getrandom and converts GUIDs to and from the braced 38-character text
 * form. The writer and the parser use one field layout: Data1 as 8 digits, Data2 and Data3 as 4
 * each, and Data4 as 2 digits per byte with a dash after its second byte.
 */
#include "platform/com/Com.h"

#include <sys/random.h>

#include <cerrno>

#include "platform/errors/LastError.h"

HRESULT CoCreateGuid(GUID* guid) {
    if (!guid) return E_FAIL;
    BYTE bytes[16];
    size_t done = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted, so it is called until all 16
    // bytes are filled.
    while (done < sizeof bytes) {
        const ssize_t n = getrandom(bytes + done, sizeof bytes - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            platform::setLastErrorFromErrno(errno);
            return E_FAIL;
        }
        done += static_cast<size_t>(n);
    }
    // Multi-byte fields are assembled big-endian from the random bytes.
    guid->Data1 = static_cast<DWORD>(bytes[0]) << 24 | static_cast<DWORD>(bytes[1]) << 16 |
                  static_cast<DWORD>(bytes[2]) << 8 | bytes[3];
    guid->Data2 = static_cast<WORD>(bytes[4] << 8 | bytes[5]);
    // Version 4 (random) and the RFC 4122 variant, as the system generator marks them.
    guid->Data3 = static_cast<WORD>(((bytes[6] & 0x0F) | 0x40) << 8 | bytes[7]);
    guid->Data4[0] = static_cast<BYTE>((bytes[8] & 0x3F) | 0x80);
    for (int i = 1; i < 8; ++i) guid->Data4[i] = bytes[8 + i];
    return S_OK;
}

namespace {

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

void putHex(char16_t*& out, uint32_t value, int digits) {
    // Writes the low `digits` nibbles, most significant first, with leading zeros; e.g. value 0x2A
    // with 4 digits writes "002A".
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) *out++ = kHexDigits[(value >> shift) & 0xF];
}

int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Reads `digits` hex digits; false when one is not a digit.
bool takeHex(const char16_t*& in, int digits, uint32_t& value) {
    value = 0;
    for (int i = 0; i < digits; ++i) {
        // The terminator is not a hex digit either, so a short string fails here without reading
        // past its end.
        const int v = hexValue(*in);
        if (v < 0) return false;
        value = value << 4 | static_cast<uint32_t>(v);
        ++in;
    }
    return true;
}

}  // namespace

int StringFromGUID2(REFGUID guid, LPOLESTR text, int size) {
    // 38 characters plus the terminator.
    constexpr int kLength = 39;
    if (!text || size < kLength) return 0;
    char16_t* out = text;
    *out++ = u'{';
    putHex(out, guid.Data1, 8);
    *out++ = u'-';
    putHex(out, guid.Data2, 4);
    *out++ = u'-';
    putHex(out, guid.Data3, 4);
    *out++ = u'-';
    for (int i = 0; i < 8; ++i) {
        if (i == 2) *out++ = u'-';
        putHex(out, guid.Data4[i], 2);
    }
    *out++ = u'}';
    *out = 0;
    return kLength;
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) {
    if (!clsid) return E_INVALIDARG;
    const char16_t* in = text;
    CLSID parsed;
    uint32_t v = 0;
    const auto expect = [&in](char16_t c) { return *in++ == c; };
    // !in is tested first so a null string is never dereferenced; expect advances even on a
    // mismatch, but every mismatch returns at once.
    if (!in || !expect(u'{') || !takeHex(in, 8, parsed.Data1) || !expect(u'-') || !takeHex(in, 4, v))
        return CO_E_CLASSSTRING;
    parsed.Data2 = static_cast<WORD>(v);
    if (!expect(u'-') || !takeHex(in, 4, v)) return CO_E_CLASSSTRING;
    parsed.Data3 = static_cast<WORD>(v);
    if (!expect(u'-')) return CO_E_CLASSSTRING;
    for (int i = 0; i < 8; ++i) {
        if (i == 2 && !expect(u'-')) return CO_E_CLASSSTRING;
        if (!takeHex(in, 2, v)) return CO_E_CLASSSTRING;
        parsed.Data4[i] = static_cast<BYTE>(v);
    }
    // Trailing characters are rejected, and *clsid is written only after the whole string parsed.
    if (!expect(u'}') || *in != 0) return CO_E_CLASSSTRING;
    *clsid = parsed;
    return S_OK;
}
