#pragma once
// Passwords become cipher keys as their UTF-16LE bytes, without terminator.
#include <cryptopp/secblock.h>

#include "platform/text/CString.h"

// The longest password a cipher accepts, in UTF-16 units. The key stretching
// counts its input in 16 bits; this keeps password and salt well inside.
inline constexpr int kMaxPasswordLength = 32000;

// Throws CEasyException when the password is longer than kMaxPasswordLength.
void checkPasswordLength(size_t utf16Units);

// The password's UTF-16LE bytes (wiped when released); refuses an overlong
// password as checkPasswordLength does.
CryptoPP::SecByteBlock passwordKeyBytes(const CString& password);

// Clears a password's characters in place, then empties it, so the text is
// not left in freed memory.
void wipePassword(CString& password);
