#pragma once
// Enciphers and deciphers a whole byte string in memory under a password, in
// the "DES" or "AES" format of the password ciphers. Works on bytes only: what
// the password bytes are and how the result is carried is the caller's
// business.
#include <string>

#include "platform/text/CString.h"
#include "shared/EasyException.h"

class CEncryptionTool {
public:
    // The key check failed: another password.
    class WrongPassword : public CEasyException {
    public:
        using CEasyException::CEasyException;
    };
    // Not a whole enciphered string, or its integrity check failed.
    class DamagedData : public CEasyException {
    public:
        using CEasyException::CEasyException;
    };

    // `method` is "DES" or "AES"; anything else, or a password of more than
    // 2 * kMaxPasswordLength bytes, throws CEasyException.
    CEncryptionTool(const std::string& password, const CString& method);
    virtual ~CEncryptionTool();

    std::string Encrypt(const std::string& plain) const;
    // Failures keep the crypto library's text, untranslated; a wrong password
    // throws WrongPassword, damaged data DamagedData, both CEasyExceptions.
    std::string Decrypt(const std::string& enciphered) const;

private:
    std::string password_;
    CString method_;
};
