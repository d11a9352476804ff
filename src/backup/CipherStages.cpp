/*
 * Builds each cipher stage by turning the password into key bytes, making the crypto library
 * cipher with them and handing it to the buffered stage base.
 */
#include "CipherStages.h"

#include "shared/CipherMethods.h"
#include "shared/PasswordBytes.h"

namespace {

// One helper serves all six stages; only the cipher class differs.
template <class Cipher>
std::unique_ptr<CryptoPP::BufferedTransformation> keyed(const CString& password) {
    // SecByteBlock is wiped by the crypto library when it is freed, so the key bytes do not stay
    // in freed memory.
    const CryptoPP::SecByteBlock key = passwordKeyBytes(password);
    return std::make_unique<Cipher>(key.data(), key.size());
}

}  // namespace

DESEncrypt::DESEncrypt(const CString& password)
    : BufferedTransformProcessingFilter(keyed<cipher::DESEncryptor>(password)) {}
DESDecrypt::DESDecrypt(const CString& password)
    : BufferedTransformProcessingFilter(keyed<cipher::DESDecryptor>(password)) {}
AESEncrypt::AESEncrypt(const CString& password)
    : BufferedTransformProcessingFilter(keyed<cipher::AESEncryptor>(password)) {}
AESDecrypt::AESDecrypt(const CString& password)
    : BufferedTransformProcessingFilter(keyed<cipher::AESDecryptor>(password)) {}
FastAESEncrypt::FastAESEncrypt(const CString& password)
    : BufferedTransformProcessingFilter(keyed<cipher::FastAESEncryptor>(password)) {}
FastAESDecrypt::FastAESDecrypt(const CString& password)
    : BufferedTransformProcessingFilter(keyed<cipher::FastAESDecryptor>(password)) {}
