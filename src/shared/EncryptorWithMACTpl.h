/*
 * Wraps EncryptorTpl so that an integrity value travels inside the encryption. Input enters a
 * HashFilter, which passes it on to a new encrypting layer and, at message end, appends the
 * digest, so the layer enciphers check block, message and digest together. The two public
 * templates differ only in the HashTransformation they hand to EncryptorWithCheck: a MAC made from
 * the passphrase by TplConstants, or a default-constructed Check.
 */
#pragma once
// The encrypting envelopes: the key-checked CBC layer around the message
// followed by its integrity value, HMAC-SHA1 keyed from the password
// (EncryptorWithMACTpl) or an unkeyed checksum (EncryptorWithHashT).
#include <cryptopp/filters.h>

#include <memory>
#include <utility>

#include "EncryptorTpl.h"

namespace CryptoPP {

template <class Layer>
class EncryptorWithCheck : public ProxyFilter {
public:
    // Takes ownership of `check`.
    EncryptorWithCheck(HashTransformation* check, const byte* passphrase, size_t passphraseLength,
                       BufferedTransformation* attachment, SaltSource saltSource)
        : ProxyFilter(nullptr, 0, 0, attachment),
          m_check(check),
          m_passphrase(passphrase, passphraseLength),
          m_saltSource(std::move(saltSource)) {
        // The chain is built at once, because FirstPut here does nothing and the proxied filter
        // must exist before the first Put.
        buildChain();
    }

protected:
    // A stream broken off half-way leaves the inner stages mid-message.
    void InitializeDerived(const NameValuePairs&) override { buildChain(); }
    void FirstPut(const byte*) override {}
    void LastPut(const byte*, size_t) override { m_filter->MessageEnd(); }

private:
    void buildChain() {
        // Restarting the hash and replacing the chain with a new layer gives each message a fresh
        // salt and a digest over that message alone.
        m_check->Restart();
        SetFilter(new HashFilter(*m_check, new Layer(m_passphrase, m_passphrase.size(), nullptr, m_saltSource), true));
    }

    std::unique_ptr<HashTransformation> m_check;
    SecByteBlock m_passphrase;
    SaltSource m_saltSource;
};

template <class BC, class H, class MAC, int N>
class EncryptorWithMACTpl : public EncryptorWithCheck<EncryptorTpl<BC, H, MAC, N>> {
public:
    EncryptorWithMACTpl(const byte* passphrase, size_t passphraseLength, BufferedTransformation* attachment = nullptr,
                        SaltSource saltSource = randomSalt)
        : EncryptorWithCheck<EncryptorTpl<BC, H, MAC, N>>(
              TplConstants<BC, H, MAC, N>::newMAC(passphrase, passphraseLength), passphrase, passphraseLength,
              attachment, std::move(saltSource)) {}
};

template <class BC, class H, class MAC, int N, class Check>
class EncryptorWithHashT : public EncryptorWithCheck<EncryptorTpl<BC, H, MAC, N>> {
public:
    EncryptorWithHashT(const byte* passphrase, size_t passphraseLength, BufferedTransformation* attachment = nullptr,
                       SaltSource saltSource = randomSalt)
        : EncryptorWithCheck<EncryptorTpl<BC, H, MAC, N>>(new Check, passphrase, passphraseLength, attachment,
                                                          std::move(saltSource)) {}
};

}  // namespace CryptoPP
