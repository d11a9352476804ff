/*
 * The encrypting layer of the password cipher. Nothing is written until the first input, when
 * FirstPut draws a salt and derives from passphrase and salt both a key-check block and the CBC
 * key and IV. The output is the bare salt followed by the CBC-enciphered check block and message;
 * LastPut ends the cipher filter so that its final padded block is written.
 */
#pragma once
// The salted, key-checked CBC layer of the password cipher: every message
// starts with a new salt, then the enciphered key-check block and message.
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>

#include <utility>

#include "TplConstants.h"

namespace CryptoPP {

template <class BC, class H, class MAC, int N>
class EncryptorTpl : public ProxyFilter, public TplConstants<BC, H, MAC, N> {
    using Constants = TplConstants<BC, H, MAC, N>;

public:
    EncryptorTpl(const byte* passphrase, size_t passphraseLength, BufferedTransformation* attachment = nullptr,
                 SaltSource saltSource = randomSalt)
        : ProxyFilter(nullptr, 0, 0, attachment),
          m_passphrase(passphrase, passphraseLength),
          m_saltSource(std::move(saltSource)) {}

protected:
    void FirstPut(const byte*) override {
        SecByteBlock salt(Constants::SALTLENGTH);
        m_saltSource(salt, salt.size());
        SecByteBlock check(Constants::BLOCKSIZE);
        Constants::keyCheck(m_passphrase, m_passphrase.size(), salt, check);
        // The salt goes directly to the attachment, ahead of anything the cipher filter emits.
        AttachedTransformation()->Put(salt, salt.size());

        SecByteBlock key(Constants::KEYLENGTH);
        SecByteBlock iv(Constants::BLOCKSIZE);
        Constants::generateKeyAndIV(m_passphrase, m_passphrase.size(), salt, key, iv);
        m_cipher.SetKeyWithIV(key, key.size(), iv);
        SetFilter(new StreamTransformationFilter(m_cipher));
        m_filter->Put(check, check.size());
    }

    void LastPut(const byte*, size_t) override { m_filter->MessageEnd(); }

private:
    SecByteBlock m_passphrase;
    typename CBC_Mode<BC>::Encryption m_cipher;
    SaltSource m_saltSource;
};

}  // namespace CryptoPP
