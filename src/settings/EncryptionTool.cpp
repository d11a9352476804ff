/*
 * Wraps the password cipher classes. Each Encrypt or Decrypt builds a fresh DES or AES
 * transformation from the stored password bytes and passes the whole input through runThrough.
 * Library exceptions are turned into CEasyException types. The object holds only the password and
 * the method, and wipes the password bytes when it is destroyed.
 */
#include "EncryptionTool.h"

#include <cryptopp/misc.h>

#include <memory>

#include "shared/CipherErr.h"
#include "shared/CipherMethods.h"
#include "shared/PasswordBytes.h"

namespace {

CString libraryText(const CryptoPP::Exception& e) {
    return CString::fromUtf8(e.GetWhat());
}

std::string runThrough(CryptoPP::BufferedTransformation& transform, const std::string& input) {
    transform.Put(reinterpret_cast<const CryptoPP::byte*>(input.data()), input.size());
    transform.MessageEnd();
    transform.MessageSeriesEnd();
    // After MessageEnd the whole output is buffered. MaxRetrievable therefore sizes the result,
    // and Get is repeated until the buffer is filled.
    std::string output(transform.MaxRetrievable(), '\0');
    size_t taken = 0;
    while (taken < output.size())
        taken += transform.Get(reinterpret_cast<CryptoPP::byte*>(output.data()) + taken, output.size() - taken);
    return output;
}

template <class Cipher>
std::unique_ptr<CryptoPP::BufferedTransformation> make(const std::string& password) {
    return std::make_unique<Cipher>(reinterpret_cast<const CryptoPP::byte*>(password.data()), password.size());
}

}  // namespace

CEncryptionTool::CEncryptionTool(const std::string& password, const CString& method)
    : password_(password), method_(method) {
    // The limit counts two-byte units, rounded up: a password of 7 bytes counts as 4.
    checkPasswordLength((password.size() + 1) / 2);
    if (method != u"DES" && method != u"AES") throw CEasyException(u"Unknown cipher method \"%s\".", method, false);
}

CEncryptionTool::~CEncryptionTool() {
    CryptoPP::SecureWipeBuffer(password_.data(), password_.size());
}

std::string CEncryptionTool::Encrypt(const std::string& plain) const {
    try {
        const auto encryptor =
            method_ == u"DES" ? make<cipher::DESEncryptor>(password_) : make<cipher::AESEncryptor>(password_);
        return runThrough(*encryptor, plain);
    } catch (const CryptoPP::Exception& e) {
        throw CEasyException(libraryText(e), false);
    }
}

std::string CEncryptionTool::Decrypt(const std::string& enciphered) const {
    try {
        const auto decryptor =
            method_ == u"DES" ? make<cipher::DESDecryptor>(password_) : make<cipher::AESDecryptor>(password_);
        return runThrough(*decryptor, enciphered);
    } catch (const CryptoPP::WrongPassphraseErr& e) {
        throw WrongPassword(libraryText(e), false);
    } catch (const CryptoPP::Exception& e) {
        throw DamagedData(libraryText(e), false);
    }
}
