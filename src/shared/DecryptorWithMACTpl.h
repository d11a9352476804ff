/*
 * Builds the chain: key-checked layer, then a HashVerificationFilter, then the attachment, and
 * rebuilds it on each Initialize. The check is a passphrase-keyed MAC for DecryptorWithMACTpl and
 * an unkeyed Check object such as Adler-32 for DecryptorWithHashT.
 */
#pragma once
// The decrypting envelopes: the key-checked CBC layer, then a verification of
// the integrity value that ends the deciphered stream; only the message is
// passed on.
#include <cryptopp/filters.h>

#include <memory>

#include "CipherErr.h"
#include "DecryptorTpl.h"

namespace CryptoPP {

template <class Layer>
class DecryptorWithCheck : public ProxyFilter {
public:
    // Takes ownership of `check`.
    DecryptorWithCheck(HashTransformation* check, const byte* passphrase, size_t passphraseLength,
                       BufferedTransformation* attachment)
        : ProxyFilter(nullptr, 0, 0, attachment), m_check(check), m_passphrase(passphrase, passphraseLength) {
        buildChain();
    }

protected:
    void InitializeDerived(const NameValuePairs&) override { buildChain(); }
    void FirstPut(const byte*) override {}

    void LastPut(const byte*, size_t) override {
        // Ending the chain runs the layer's own checks first, so a wrong password or bad padding
        // throws before the integrity value is judged.
        m_filter->MessageEnd();
        // The verifier was built without THROW_EXCEPTION, so a mismatch shows only in its last
        // result.
        if (!m_hashVerifier->GetLastResult()) throw DamagedDataErr(kMACCheckFailedText);
    }

private:
    void buildChain() {
        // Restart drops any state left in the check by an earlier message.
        m_check->Restart();
        m_hashVerifier = new HashVerificationFilter(*m_check, nullptr, HashVerificationFilter::PUT_MESSAGE);
        // SetFilter replaces and frees the old chain, with the old verifier in it, so
        // m_hashVerifier points into the current chain.
        SetFilter(new Layer(m_passphrase, m_passphrase.size(), m_hashVerifier));
    }

    std::unique_ptr<HashTransformation> m_check;
    SecByteBlock m_passphrase;
    // Owned through the chain in m_filter.
    HashVerificationFilter* m_hashVerifier = nullptr;
};

template <class BC, class H, class MAC, int N>
class DecryptorWithMACTpl : public DecryptorWithCheck<DecryptorTpl<BC, H, MAC, N>> {
public:
    DecryptorWithMACTpl(const byte* passphrase, size_t passphraseLength, BufferedTransformation* attachment = nullptr)
        : DecryptorWithCheck<DecryptorTpl<BC, H, MAC, N>>(
              TplConstants<BC, H, MAC, N>::newMAC(passphrase, passphraseLength), passphrase, passphraseLength,
              attachment) {}
};

template <class BC, class H, class MAC, int N, class Check>
class DecryptorWithHashT : public DecryptorWithCheck<DecryptorTpl<BC, H, MAC, N>> {
public:
    DecryptorWithHashT(const byte* passphrase, size_t passphraseLength, BufferedTransformation* attachment = nullptr)
        : DecryptorWithCheck<DecryptorTpl<BC, H, MAC, N>>(new Check, passphrase, passphraseLength, attachment) {}
};

}  // namespace CryptoPP
