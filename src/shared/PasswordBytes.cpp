/*
 * Turns a password into key bytes after checking its length, and wipes password text in place.
 */
#include "PasswordBytes.h"

#include <string.h>

#include "shared/EasyException.h"

void checkPasswordLength(size_t utf16Units) {
    if (utf16Units > static_cast<size_t>(kMaxPasswordLength))
        throw CEasyException(u"ErrPasswordTooLong", FormatString(u"%d", kMaxPasswordLength), true);
}

CryptoPP::SecByteBlock passwordKeyBytes(const CString& password) {
    const std::u16string& units = password.str();
    checkPasswordLength(units.size());
    CryptoPP::SecByteBlock bytes(2 * units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        // Low byte first: U+00E9 becomes E9 00.
        bytes[2 * i] = static_cast<CryptoPP::byte>(units[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<CryptoPP::byte>(units[i] >> 8);
    }
    return bytes;
}

void wipePassword(CString& password) {
    // The const_cast reaches the string's own buffer, so the characters themselves are zeroed
    // before Empty() releases them.
    auto& text = const_cast<std::u16string&>(password.str());
    explicit_bzero(text.data(), text.size() * sizeof(char16_t));
    password.Empty();
}
