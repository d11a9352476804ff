/*
 * Reads the emulated client's configuration from HKCU of the emulated registry:
 * defaultIdentityStoreRoot follows "Default User ID" to that identity's key, reads its "Store
 * Root" and expands environment strings in it. readString and expand each ask first for the size
 * needed, then fill a zeroed buffer one unit larger so the text is always terminated.
 */
#include "platform/mail/oestore/MailClientConfig.h"

#include <vector>

#include "platform/files/Folders.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"

namespace platform::oestore {
namespace {

// A string value as the registry holds it (REG_SZ or REG_EXPAND_SZ, not
// expanded); false for any other type or a missing value.
bool readString(const CString& keyPath, const char16_t* name, CString& text) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD type = 0;
    DWORD size = 0;
    LONG result = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
    // The size is in bytes, and the extra zeroed char16_t terminates the text even when the stored
    // value lacks a terminator.
    std::vector<char16_t> buffer(size / sizeof(char16_t) + 1, u'\0');
    if (result == ERROR_SUCCESS)
        result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    text = CString(buffer.data());
    return true;
}

CString expand(const CString& text) {
    const DWORD needed = ExpandEnvironmentStringsW(text, nullptr, 0);
    std::vector<char16_t> buffer(needed + 1, u'\0');
    ExpandEnvironmentStringsW(text, buffer.data(), static_cast<DWORD>(buffer.size()));
    return CString(buffer.data());
}

}  // namespace

CString mailClientFolder() { return folders::dataHome() + u"/brimvel/mailclient"; }

CString identityStoreKey(const CString& identity) {
    return u"Identities\\" + identity + u"\\Software\\Microsoft\\Outlook Express\\5.0";
}

HRESULT defaultIdentityStoreRoot(std::string& root, CString* identityOut) {
    CString identity, written;
    if (!readString(u"Identities", u"Default User ID", identity) || identity.IsEmpty()) return E_FAIL;
    if (!readString(identityStoreKey(identity), u"Store Root", written)) return E_FAIL;
    const std::string expanded = expand(written).toUtf8();
    // A root written on Windows, such as one beginning with a drive letter, has no leading slash
    // and is refused, as is a root that expands to nothing.
    if (expanded.empty() || expanded[0] != '/') return E_FAIL;
    root = expanded;
    if (identityOut) *identityOut = identity;
    return S_OK;
}

}  // namespace platform::oestore
