/*
 * Builds the registry path of an identity's accounts below HKCU, opens or creates that key, and
 * names the mail folder below the mail client's own.
 */
#include "AccountLocations.h"

#include "platform/mail/oestore/MailClientConfig.h"

namespace OutlookX {
namespace {

constexpr const char16_t* kAccountManager = u"Software\\Microsoft\\Internet Account Manager";

}  // namespace

CString GetAccountsKeyPath(const CString& identity, bool root) {
    if (root) return CString(kAccountManager);
    // For an identity id the path is "Identities\id\" followed by the account manager path.
    return CString(u"Identities\\") + identity + u"\\" + kAccountManager;
}

HKEY OpenAccountsKey(const CString& identity, bool root, bool create, bool readOnly, LONG* error) {
    const CString path = GetAccountsKeyPath(identity, root);
    // Write access is added unless `readOnly`.
    const REGSAM access = readOnly ? KEY_READ : KEY_READ | KEY_WRITE;
    HKEY key = nullptr;
    // Opening comes first; a key is created only when the open failed and `create` is set.
    LONG result = RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, access, &key);
    if (result != ERROR_SUCCESS && create) {
        // Under the backup and restore privileges the key is made whatever
        // its parent's rights say; where that form is refused, a plain key.
        result = RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_BACKUP_RESTORE, access, nullptr, &key,
                                 nullptr);
        if (result != ERROR_SUCCESS)
            result = RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                                     &key, nullptr);
    }
    // `error` gets the open's result, or that of the last create when one was tried.
    if (error) *error = result;
    // Any failure answers null, whatever is in `key`.
    return result == ERROR_SUCCESS ? key : nullptr;
}

CString GetWindowsMailFolder() {
    return platform::oestore::mailClientFolder() + u"/Windows Mail";
}

}  // namespace OutlookX
