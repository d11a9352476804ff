/*
 * Reads the identity list from the current user's registry. IdentityKey opens a key and closes it
 * on scope exit, and readString accepts or refuses one string value. readUserName combines the two
 * to fetch an identity's user name. EnumIdentities, GetDefaultIdentity, GetLastUserId and
 * MakeIdentityMap each open the "Identities" key afresh and build on these helpers.
 */
#include "MailIdentities.h"

#include <cstring>

#include "platform/registry/Registry.h"

namespace OutlookX {
namespace {

constexpr DWORD kIdChars = 255;
constexpr DWORD kUserNameChars = 1024;
constexpr const char16_t* kIdentities = u"Identities";

// The key opened as the mail client opens it, closed on every exit.
class IdentityKey {
public:
    IdentityKey(HKEY parent, const char16_t* path) {
        // On failure key_ is reset, so get() returns null and the destructor closes nothing.
        if (RegOpenKeyExW(parent, path, 0, KEY_READ | KEY_WRITE, &key_) != ERROR_SUCCESS) key_ = nullptr;
    }
    ~IdentityKey() {
        if (key_) RegCloseKey(key_);
    }
    IdentityKey(const IdentityKey&) = delete;
    IdentityKey& operator=(const IdentityKey&) = delete;
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// A string value read into a buffer of `chars` characters: false for
// another type, a value without its null or one that does not fit.
bool readString(HKEY key, const char16_t* name, DWORD chars, CString& text) {
    // Zero-filled, so the null check below reads a known value even where the registry wrote fewer
    // bytes.
    std::vector<char16_t> buffer(chars, u'\0');
    DWORD type = REG_NONE;
    DWORD size = chars * sizeof(char16_t);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS)
        return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    if (size < sizeof(char16_t) || size % sizeof(char16_t) != 0) return false;
    const size_t length = size / sizeof(char16_t) - 1;
    // The byte count includes the null when the value has one. "abc" stored with its null gives 8
    // bytes, length 3 and a null at buffer[3]. Stored without it, it gives 6 bytes, length 2 and
    // 'c' at buffer[2], so it is refused.
    if (buffer[length] != u'\0') return false;
    text = CString(buffer.data(), static_cast<int>(length));
    return true;
}

bool readUserName(HKEY identities, const CString& id, CString& userName) {
    const IdentityKey key(identities, id);
    return key.get() && readString(key.get(), u"Username", kUserNameChars, userName);
}

}  // namespace

bool EnumIdentities(std::vector<CString>& ids, std::vector<CString>& userNames) {
    const IdentityKey identities(HKEY_CURRENT_USER, kIdentities);
    if (!identities.get()) return false;
    for (DWORD index = 0;; ++index) {
        char16_t name[kIdChars] = {};
        // Passed in characters; on success the API sets it to the name's length without the null,
        // which sizes the CString below.
        DWORD size = kIdChars;
        if (RegEnumKeyExW(identities.get(), index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        const CString id(name, static_cast<int>(size));
        CString userName;
        // An identity without a readable user name is left out of both vectors, keeping them
        // paired. Results are appended to whatever the caller passed.
        if (!readUserName(identities.get(), id, userName)) continue;
        ids.push_back(id);
        userNames.push_back(userName);
    }
    return !userNames.empty();
}

bool GetDefaultIdentity(CString& id, CString& userName) {
    const IdentityKey identities(HKEY_CURRENT_USER, kIdentities);
    CString found, name;
    if (!identities.get() || !readString(identities.get(), u"Default User ID", kIdChars, found) || found.IsEmpty())
        return false;
    // The outputs are written only after both reads succeed.
    if (!readUserName(identities.get(), found, name)) return false;
    id = found;
    userName = name;
    return true;
}

CString GetLastUserId() {
    const IdentityKey identities(HKEY_CURRENT_USER, kIdentities);
    CString id;
    if (!identities.get() || !readString(identities.get(), u"Last User ID", kIdChars, id)) return CString();
    return id;
}

IdentityMap MakeIdentityMap(bool byName) {
    auto map = std::make_shared<IdentityMap::element_type>();
    std::vector<CString> ids, userNames;
    // The map is never null: a failed listing returns an empty one.
    if (!EnumIdentities(ids, userNames)) return map;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (byName)
            map->emplace(userNames[i], ids[i]);
        else
            map->emplace(ids[i], userNames[i]);
    }
    return map;
}

}  // namespace OutlookX
