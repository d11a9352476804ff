/*
 * Maps a cipher method name to a new enciphering or deciphering stage keyed with the password; an
 * unknown name gives null, not an error.
 */
#include "CipherFilterFactory.h"

#include "CipherStages.h"

std::unique_ptr<ProcessingFilter> createEncryptFilter(const CString& method, const CString& password) {
    // Each call makes a new stage with its own cipher state.
    if (method == u"DES") return std::make_unique<DESEncrypt>(password);
    if (method == u"AES") return std::make_unique<AESEncrypt>(password);
    if (method == u"FastAES") return std::make_unique<FastAESEncrypt>(password);
    return nullptr;
}

std::unique_ptr<ProcessingFilter> createDecryptFilter(const CString& method, const CString& password) {
    if (method == u"DES") return std::make_unique<DESDecrypt>(password);
    if (method == u"AES") return std::make_unique<AESDecrypt>(password);
    if (method == u"FastAES") return std::make_unique<FastAESDecrypt>(password);
    return nullptr;
}
