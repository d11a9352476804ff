/*
 * Implements the registry accessor over one held HKEY, calling the wide-character Win32 registry
 * functions directly. Create and Open replace the held key only on success, so after a failed open
 * the previous key stays usable. Close and the destructor release the key. The value methods
 * convert explicitly between char16_t and the registry's little-endian byte layout, and they check
 * the stored type before handing data back.
 */
#include "RegAccessor.h"

#include <vector>

namespace compatibility {

SYSRegKey::~SYSRegKey() {
    Close();
}

// On failure the returned handle is ignored and the old key stays held and open.
LONG SYSRegKey::replaceHeld(LONG result, HKEY key) {
    if (result == ERROR_SUCCESS) {
        Close();
        key_ = key;
    }
    return result;
}

LONG SYSRegKey::Create(HKEY parent, const char16_t* subKey, const char16_t* className, DWORD options,
                       REGSAM access) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    const LONG result = RegCreateKeyExW(parent, subKey, 0, className, options, access, nullptr, &key, &disposition);
    return replaceHeld(result, key);
}

LONG SYSRegKey::Open(HKEY parent, const char16_t* subKey, REGSAM access) {
    HKEY key = nullptr;
    const LONG result = RegOpenKeyExW(parent, subKey, 0, access, &key);
    return replaceHeld(result, key);
}

// Closing twice does no harm: the handle is cleared, and a null key returns success.
LONG SYSRegKey::Close() {
    if (!key_) return ERROR_SUCCESS;
    const LONG result = RegCloseKey(key_);
    key_ = nullptr;
    return result;
}

LONG SYSRegKey::SetStringValue(const char16_t* name, const char16_t* text) {
    // A null text is stored as an empty string. The size includes the terminator, e.g. "ab" is
    // stored as 6 bytes.
    const std::u16string value(text ? text : u"");
    return RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
}

LONG SYSRegKey::QueryStringValue(const char16_t* name, char16_t* buffer, ULONG* chars) {
    if (!chars) return ERROR_INVALID_PARAMETER;
    DWORD type = 0;
    DWORD size = 0;
    // The first call asks only for the type and the size in bytes.
    LONG result = RegQueryValueExW(key_, name, nullptr, &type, nullptr, &size);
    if (result != ERROR_SUCCESS) return result;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
    // Bytes become characters, e.g. 6 bytes give 3, terminator included when one was stored.
    const ULONG needed = size / sizeof(char16_t);
    if (!buffer) {
        *chars = needed;
        return ERROR_SUCCESS;
    }
    if (*chars < needed) {
        *chars = needed;
        return ERROR_MORE_DATA;
    }
    // If the value grew between the two calls, the second call's ERROR_MORE_DATA is returned as it
    // is. Each unit is assembled from two little-endian bytes.
    std::vector<BYTE> data(size);
    result = RegQueryValueExW(key_, name, nullptr, &type, data.data(), &size);
    if (result != ERROR_SUCCESS) return result;
    for (ULONG i = 0; i < needed; ++i) buffer[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    *chars = needed;
    return ERROR_SUCCESS;
}

LONG SYSRegKey::SetBinaryValue(const char16_t* name, const void* bytes, ULONG count) {
    return RegSetValueExW(key_, name, 0, REG_BINARY, static_cast<const BYTE*>(bytes), count);
}

LONG SYSRegKey::QueryBinaryValue(const char16_t* name, void* buffer, ULONG* bytes) {
    if (!bytes) return ERROR_INVALID_PARAMETER;
    DWORD type = 0;
    // `*bytes` is reported back whatever the result, so on ERROR_MORE_DATA it holds the size
    // needed.
    DWORD size = *bytes;
    const LONG result = RegQueryValueExW(key_, name, nullptr, &type, static_cast<BYTE*>(buffer), &size);
    *bytes = size;
    // The type check comes after the size result, so a too-small buffer for a non-binary value
    // yields ERROR_INVALID_DATA rather than ERROR_MORE_DATA.
    if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA) return result;
    if (type != REG_BINARY) return ERROR_INVALID_DATA;
    return result;
}

LONG SYSRegKey::SetDWORDValue(const char16_t* name, DWORD value) {
    // Written in little-endian byte order, e.g. 0x01020304 is stored as 04 03 02 01.
    const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                           static_cast<BYTE>(value >> 24)};
    return RegSetValueExW(key_, name, 0, REG_DWORD, bytes, sizeof bytes);
}

LONG SYSRegKey::QueryDWORDValue(const char16_t* name, DWORD& value) {
    DWORD type = 0;
    BYTE bytes[4] = {};
    DWORD size = sizeof bytes;
    const LONG result = RegQueryValueExW(key_, name, nullptr, &type, bytes, &size);
    if (result != ERROR_SUCCESS) return result;
    // A REG_DWORD of the wrong size is rejected rather than read in part.
    if (type != REG_DWORD || size != sizeof bytes) return ERROR_INVALID_DATA;
    // The top byte is cast before shifting, so the shift by 24 cannot overflow a signed int.
    value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<DWORD>(bytes[3]) << 24);
    return ERROR_SUCCESS;
}

LONG SYSRegKey::DeleteValue(const char16_t* name) {
    return RegDeleteValueW(key_, name);
}

LONG SYSRegKey::EnumKey(DWORD index, char16_t* name, DWORD* nameLength, FILETIME* lastWriteTime) {
    // The class name and its length are not requested.
    return RegEnumKeyExW(key_, index, name, nameLength, nullptr, nullptr, nullptr, lastWriteTime);
}

LONG SYSRegKey::DeleteSubKey(const char16_t* name) {
    return RegDeleteKeyW(key_, name);
}

}  // namespace compatibility
