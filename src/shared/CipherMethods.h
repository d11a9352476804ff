#pragma once
// The three password cipher methods: "DES" (two-key triple DES, HMAC-SHA1),
// "AES" (AES-256, HMAC-SHA1) and "FastAES" (AES-256, fewer stretching rounds,
// Adler-32 check).
#include <cryptopp/adler32.h>
#include <cryptopp/des.h>
#include <cryptopp/hmac.h>
#include <cryptopp/rijndael.h>
#include <cryptopp/sha.h>

#include "DecryptorWithMACTpl.h"
#include "EncryptorWithMACTpl.h"

namespace cipher {

// The names profiles and storages give the methods.
inline constexpr const char16_t* kMethodNames[] = {u"DES", u"AES", u"FastAES"};

using Mac = CryptoPP::HMAC<CryptoPP::SHA1>;

using DESEncryptor = CryptoPP::EncryptorWithMACTpl<CryptoPP::DES_EDE2, CryptoPP::SHA1, Mac, 200>;
using DESDecryptor = CryptoPP::DecryptorWithMACTpl<CryptoPP::DES_EDE2, CryptoPP::SHA1, Mac, 200>;
using AESEncryptor = CryptoPP::EncryptorWithMACTpl<CryptoPP::Rijndael, CryptoPP::SHA1, Mac, 200>;
using AESDecryptor = CryptoPP::DecryptorWithMACTpl<CryptoPP::Rijndael, CryptoPP::SHA1, Mac, 200>;
using FastAESEncryptor = CryptoPP::EncryptorWithHashT<CryptoPP::Rijndael, CryptoPP::SHA1, Mac, 16, CryptoPP::Adler32>;
using FastAESDecryptor = CryptoPP::DecryptorWithHashT<CryptoPP::Rijndael, CryptoPP::SHA1, Mac, 16, CryptoPP::Adler32>;

}  // namespace cipher
