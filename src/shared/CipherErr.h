#pragma once
// Failures of deciphering. A wrong password and damaged data carry the same
// texts as ever but are separate types, so that a caller can tell the user
// which of the two happened.
#include <cryptopp/cryptlib.h>

#include <string>

namespace CryptoPP {

inline constexpr const char* kCannotDecryptText = "DefaultDecryptor: cannot decrypt message with this passphrase";
inline constexpr const char* kMACCheckFailedText = "DefaultDecryptorWithMAC: MAC check failed";

class Err : public Exception {
public:
    explicit Err(const std::string& text) : Exception(DATA_INTEGRITY_CHECK_FAILED, text) {}
};

// The key check failed: the data were enciphered under another password.
class WrongPassphraseErr : public Err {
public:
    WrongPassphraseErr() : Err(kCannotDecryptText) {}
};

// The data are not a whole enciphered message: too short, bad padding or
// length, or the integrity value does not match.
class DamagedDataErr : public Err {
public:
    explicit DamagedDataErr(const std::string& text) : Err(text) {}
};

}  // namespace CryptoPP
