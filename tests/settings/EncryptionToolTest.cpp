/*
 * Tests CEncryptionTool with its two method names, DES and AES: the size of the cipher text, round
 * trips that differ on each call, separate exceptions for a wrong passphrase and for damaged data,
 * and refusal of unknown methods and overlong passwords.
 */
#include "settings/EncryptionTool.h"

#include <gtest/gtest.h>

#include "support/StringCopyAlarms.h"
#include "support/TestData.h"

namespace {

const char16_t* const kMethods[] = {u"DES", u"AES"};

TEST(EncryptionTool, EmptyStringSizes) {
    const CEncryptionTool des("pw", u"DES");
    const CEncryptionTool aes("pw", u"AES");
    // By the size formula below with an empty text, DES gives 8 + 8 × ((8 + 20) / 8 + 1) = 40 and
    // AES gives 8 + 16 × ((16 + 20) / 16 + 1) = 56.
    EXPECT_EQ(des.Encrypt("").size(), 40u);
    EXPECT_EQ(aes.Encrypt("").size(), 56u);
    EXPECT_EQ(des.Decrypt(des.Encrypt("")), "");
    EXPECT_EQ(aes.Decrypt(aes.Encrypt("")), "");
}

TEST(EncryptionTool, RoundTripWithNewSaltEachTime) {
    STRING_COPY_ALARMS_OFF
    const std::string plain = std::string("a\0b\0\0", 5) + testsupport::noise(300);
    STRING_COPY_ALARMS_ON
    for (const char16_t* method : kMethods) {
        // The passphrase and the plain text both hold NUL bytes, kept by explicit lengths, so
        // neither may be cut at the first zero.
        const CEncryptionTool tool(std::string("p\0w", 3), method);
        const std::string first = tool.Encrypt(plain);
        const std::string second = tool.Encrypt(plain);
        EXPECT_NE(first, second);
        EXPECT_EQ(tool.Decrypt(first), plain);
        EXPECT_EQ(tool.Decrypt(second), plain);
        const size_t b = CString(method) == u"DES" ? 8 : 16;
        // The size is 8 bytes plus whole blocks covering one block, the text and 20 more bytes;
        // the division rounds down and the +1 adds a full block even when the sum divides exactly.
        EXPECT_EQ(first.size(), 8 + b * ((b + plain.size() + 20) / b + 1));
    }
}

TEST(EncryptionTool, WrongPasswordAndDamageAreTellableApart) {
    for (const char16_t* method : kMethods) {
        const std::string data = CEncryptionTool("right", method).Encrypt("secret text");
        const CEncryptionTool wrong("wrong", method);
        try {
            wrong.Decrypt(data);
            ADD_FAILURE();
        } catch (const CEncryptionTool::WrongPassword& e) {
            EXPECT_EQ(e.GetText(true), u"DefaultDecryptor: cannot decrypt message with this passphrase");
        }

        const CEncryptionTool right("right", method);
        // The minimum is 16 for DES and 24 for AES, that is 8 bytes plus one block; one byte less
        // is reported as DamagedData, with the same text as the wrong-passphrase message.
        const size_t minimum = CString(method) == u"DES" ? 16 : 24;
        try {
            right.Decrypt(data.substr(0, minimum - 1));
            ADD_FAILURE();
        } catch (const CEncryptionTool::DamagedData& e) {
            EXPECT_EQ(e.GetText(true), u"DefaultDecryptor: cannot decrypt message with this passphrase");
        }

        std::string damaged = data;
        // Flipping one bit at position minimum + 1 gives the MAC failure rather than the
        // passphrase message.
        damaged[minimum + 1] ^= 4;
        try {
            right.Decrypt(damaged);
            ADD_FAILURE();
        } catch (const CEncryptionTool::DamagedData& e) {
            EXPECT_EQ(e.GetText(true), u"DefaultDecryptorWithMAC: MAC check failed");
        }
    }
}

TEST(EncryptionTool, RefusesUnknownMethodAndOverlongPassword) {
    EXPECT_THROW(CEncryptionTool("pw", u"FastAES"), CEasyException);
    EXPECT_THROW(CEncryptionTool("pw", u"des"), CEasyException);
    EXPECT_NO_THROW(CEncryptionTool(std::string(64000, 'k'), u"DES"));
    // 64000 characters is the longest passphrase accepted, and method names match
    // case-sensitively, since "des" is refused.
    EXPECT_THROW(CEncryptionTool(std::string(64001, 'k'), u"DES"), CEasyException);
}

}  // namespace
