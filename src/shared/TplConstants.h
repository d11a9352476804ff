#pragma once
// Parameters and key derivation shared by the password cipher templates.
// The enciphered format is the program's own: 8 salt bytes, then the CBC
// ciphertext (PKCS #7 padded) of a key-check block, the message and its
// integrity value.
#include <cryptopp/cryptlib.h>
#include <cryptopp/misc.h>
#include <cryptopp/secblock.h>
#include <cryptopp/sha.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>

namespace CryptoPP {

// Fills the salt of a new message.
using SaltSource = std::function<void(byte* salt, size_t length)>;

// Salt from the kernel's random source: salts derived from the clock can
// repeat and give identical ciphertexts for identical messages.
void randomSalt(byte* salt, size_t length);

// The stretching rounds after the first: each replaces the `length` bytes
// (a multiple of SHA-1's digest size) of `buffer` by, for every digest-sized
// block, SHA-1 of the block's offset (two bytes, big-endian) and the whole
// previous buffer.
void sha1StretchRounds(byte* buffer, size_t length, int rounds);

template <class BC, class H, class MAC, int N>
class TplConstants {
public:
    static constexpr int32_t ITERATIONS = N;
    static constexpr int32_t SALTLENGTH = 8;
    static constexpr int32_t BLOCKSIZE = BC::BLOCKSIZE;
    static constexpr int32_t KEYLENGTH = BC::MAX_KEYLENGTH;
    static constexpr int32_t MACKEYLENGTH = 16;

    // Both lengths are 16-bit quantities of the format; longer input is
    // refused rather than taken modulo 2^16 (which would make the key
    // independent of most of the password).
    static void stretchPassphrase(const byte* input, size_t inputLength, byte* output, size_t outputLength,
                                  int iterations) {
        if (inputLength > 0xFFFF || outputLength > 0xFFFF)
            throw InvalidArgument("stretchPassphrase: input or output too long");
        const size_t roundedLength = RoundUpToMultipleOf(outputLength, size_t(H::DIGESTSIZE));
        SecByteBlock buffer(roundedLength);
        H hash;
        for (size_t i = 0; i < outputLength; i += H::DIGESTSIZE) {
            hashBlockIndex(hash, i);
            hash.Update(input, inputLength);
            hash.Final(buffer + i);
        }
        if (iterations > 1) sha1StretchRounds(buffer, roundedLength, iterations - 1);
        std::memcpy(output, buffer, outputLength);
    }

    static void generateKeyAndIV(const byte* passphrase, size_t passphraseLength, const byte* salt, byte* key,
                                 byte* iv) {
        SecByteBlock input(passphraseLength + SALTLENGTH);
        if (passphraseLength) std::memcpy(input, passphrase, passphraseLength);
        std::memcpy(input + passphraseLength, salt, SALTLENGTH);
        SecByteBlock keyAndIV(KEYLENGTH + BLOCKSIZE);
        stretchPassphrase(input, input.size(), keyAndIV, keyAndIV.size(), ITERATIONS);
        std::memcpy(key, keyAndIV, KEYLENGTH);
        std::memcpy(iv, keyAndIV + KEYLENGTH, BLOCKSIZE);
    }

    // The MAC is enciphered with the message, so one stretching round keys it.
    static MAC* newMAC(const byte* passphrase, size_t passphraseLength) {
        SecByteBlock macKey(MACKEYLENGTH);
        stretchPassphrase(passphrase, passphraseLength, macKey, macKey.size(), 1);
        return new MAC(macKey, macKey.size());
    }

    // The first BLOCKSIZE bytes of H(passphrase, salt), enciphered as the
    // first block, let a decryptor recognise a wrong password.
    static void keyCheck(const byte* passphrase, size_t passphraseLength, const byte* salt, byte* check) {
        SecByteBlock digest(H::DIGESTSIZE);
        H hash;
        hash.Update(passphrase, passphraseLength);
        hash.Update(salt, SALTLENGTH);
        hash.Final(digest);
        std::memcpy(check, digest, BLOCKSIZE);
    }

private:
    static_assert(BLOCKSIZE <= H::DIGESTSIZE, "the key check is cut from one digest");
    static_assert(std::is_same_v<H, SHA1>, "the stretching rounds after the first are SHA-1's");

    static void hashBlockIndex(H& hash, size_t index) {
        const byte prefix[2] = {byte(index >> 8), byte(index)};
        hash.Update(prefix, 2);
    }
};

}  // namespace CryptoPP
