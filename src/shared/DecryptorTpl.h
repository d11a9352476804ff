/*
 * A ProxyFilter that holds back the salt and first block, hands them to FirstPut for the key
 * check, and only then installs the deciphering filter for the rest. m_state keeps the check's
 * outcome so LastPut can tell a wrong password from input too short to check.
 */
#pragma once
// Deciphers what EncryptorTpl wrote: reads the salt, checks the key before a
// single message byte is passed on, then deciphers the rest.
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>

#include "CipherErr.h"
#include "TplConstants.h"

namespace CryptoPP {

template <class BC, class H, class MAC, int N>
class DecryptorTpl : public ProxyFilter, public TplConstants<BC, H, MAC, N> {
    using Constants = TplConstants<BC, H, MAC, N>;

public:
    enum State { WAITING_FOR_KEYCHECK, KEY_GOOD, KEY_BAD };

    // ProxyFilter gathers SALTLENGTH plus BLOCKSIZE bytes before FirstPut; nothing is passed on
    // until then.
    DecryptorTpl(const byte* passphrase, size_t passphraseLength, BufferedTransformation* attachment = nullptr)
        : ProxyFilter(nullptr, Constants::SALTLENGTH + Constants::BLOCKSIZE, 0, attachment),
          m_passphrase(passphrase, passphraseLength) {}

protected:
    void InitializeDerived(const NameValuePairs&) override {
        // Resets for a new message, so each one gets its own key check.
        m_filter.reset();
        m_state = WAITING_FOR_KEYCHECK;
    }

    void FirstPut(const byte* saltAndCheck) override { checkKey(saltAndCheck, saltAndCheck + Constants::SALTLENGTH); }

    void LastPut(const byte*, size_t) override {
        if (!m_filter.get()) {
            // Either the key check failed before, or fewer than salt and one
            // block arrived: no key check was ever possible.
            const bool wrongPassphrase = m_state == KEY_BAD;
            m_state = KEY_BAD;
            if (wrongPassphrase) throw WrongPassphraseErr();
            throw DamagedDataErr(kCannotDecryptText);
        }
        m_state = WAITING_FOR_KEYCHECK;
        // Taking the filter out means the next message finds none and must pass its own key check.
        member_ptr<BufferedTransformation> decipher(m_filter.release());
        try {
            decipher->MessageEnd();
        } catch (const InvalidCiphertext& e) {
            // Bad padding at the end means damaged data, not a wrong password.
            throw DamagedDataErr(e.GetWhat());
        }
    }

private:
    void checkKey(const byte* salt, const byte* encipheredCheck) {
        SecByteBlock expected(Constants::BLOCKSIZE);
        Constants::keyCheck(m_passphrase, m_passphrase.size(), salt, expected);

        SecByteBlock key(Constants::KEYLENGTH);
        SecByteBlock iv(Constants::BLOCKSIZE);
        Constants::generateKeyAndIV(m_passphrase, m_passphrase.size(), salt, key, iv);
        m_cipher.SetKeyWithIV(key, key.size(), iv);
        member_ptr<StreamTransformationFilter> decipher(new StreamTransformationFilter(m_cipher));
        decipher->Put(encipheredCheck, Constants::BLOCKSIZE);
        // Forces the single block through now; otherwise the filter would hold it back as the
        // possible padded last block.
        decipher->ForceNextPut();
        SecByteBlock check(Constants::BLOCKSIZE);
        decipher->Get(check, check.size());

        if (!VerifyBufsEqual(check, expected, check.size())) {
            m_state = KEY_BAD;
            throw WrongPassphraseErr();
        }
        m_state = KEY_GOOD;
        // The same filter, its CBC chain already past the check block, deciphers the message that
        // follows.
        SetFilter(decipher.release());
    }

    SecByteBlock m_passphrase;
    typename CBC_Mode<BC>::Decryption m_cipher;
    State m_state = WAITING_FOR_KEYCHECK;
};

}  // namespace CryptoPP
