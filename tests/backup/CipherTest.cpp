/*
 * Tests the encryption and decryption stages that createEncryptFilter and createDecryptFilter make
 * for the DES, AES and FastAES methods. Most tests run once per method and drive a stage through
 * runStage. Others call the cipher templates directly with a fixed salt, so output repeats from
 * run to run, for damage detection and known answers. As the tests read it, the enciphered layout
 * is an 8-byte salt, one block that checks the password, then the data with an integrity value,
 * padded to whole blocks. Lengths, error offsets and error texts are all checked against that
 * layout.
 */
#include <cryptopp/default.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "StageRunner.h"
#include "settings/EncryptionTool.h"
#include "shared/CipherErr.h"
#include "backup/CipherFilterFactory.h"
#include "shared/CipherMethods.h"
#include "shared/PasswordBytes.h"
#include "backup/PipeMaker.h"
#include "shared/EasyException.h"

namespace {

using CryptoPP::byte;

// blockSize is the cipher block. integritySize is the count of bytes the format adds for integrity
// before padding. emptySize is the enciphered length of an empty message.
struct Method {
    const char16_t* name;
    size_t blockSize;
    size_t integritySize;
    size_t emptySize;
};

// emptySize follows the length formula at n = 0. DES: 8 + 8 × ((8 + 20) / 8 + 1) = 40. AES: 8 + 16
// × 3 = 56. FastAES: 8 + 16 × 2 = 40.
const Method kMethods[] = {{u"DES", 8, 20, 40}, {u"AES", 16, 20, 56}, {u"FastAES", 16, 4, 40}};

void PrintTo(const Method& method, std::ostream* out) {
    *out << CString(method.name);
}

std::string methodName(const ::testing::TestParamInfo<Method>& info) {
    return CString(info.param.name).toUtf8();
}

// block is the chunk size runStage feeds in. Tests vary it to show the result does not depend on
// how input is split.
std::string encipher(const Method& method, const CString& password, const std::string& plain, size_t block = 16384) {
    auto stage = createEncryptFilter(method.name, password);
    return testsupport::runStage(*stage, plain, block);
}

std::string decipher(const Method& method, const CString& password, const std::string& data, size_t block = 16384) {
    auto stage = createDecryptFilter(method.name, password);
    return testsupport::runStage(*stage, data, block);
}

// The templates themselves, with the salt given by the test, so that damaged
// data fail the same way on every run.
CryptoPP::SaltSource fixedSalt(const std::string& salt) {
    // Asserts that the requested length equals the given salt, so a salt of the wrong size fails
    // the test instead of being cut short.
    return [salt](byte* out, size_t length) {
        ASSERT_EQ(length, salt.size());
        std::memcpy(out, salt.data(), length);
    };
}

std::unique_ptr<CryptoPP::BufferedTransformation> templateEncryptor(const CString& method,
                                                                    const CryptoPP::SecByteBlock& key,
                                                                    const std::string& salt) {
    if (method == u"DES") return std::make_unique<cipher::DESEncryptor>(key, key.size(), nullptr, fixedSalt(salt));
    if (method == u"AES") return std::make_unique<cipher::AESEncryptor>(key, key.size(), nullptr, fixedSalt(salt));
    // Any name other than DES or AES gets FastAES.
    return std::make_unique<cipher::FastAESEncryptor>(key, key.size(), nullptr, fixedSalt(salt));
}

std::unique_ptr<CryptoPP::BufferedTransformation> templateDecryptor(const CString& method,
                                                                    const CryptoPP::SecByteBlock& key) {
    if (method == u"DES") return std::make_unique<cipher::DESDecryptor>(key, key.size());
    if (method == u"AES") return std::make_unique<cipher::AESDecryptor>(key, key.size());
    return std::make_unique<cipher::FastAESDecryptor>(key, key.size());
}

// Feeds the whole input, ends the message, then takes everything the transform holds ready.
std::string through(CryptoPP::BufferedTransformation& transform, const std::string& input) {
    transform.Put(reinterpret_cast<const byte*>(input.data()), input.size());
    transform.MessageEnd();
    std::string output(transform.MaxRetrievable(), '\0');
    transform.Get(reinterpret_cast<byte*>(output.data()), output.size());
    return output;
}

class Cipher : public ::testing::TestWithParam<Method> {};

TEST_P(Cipher, LengthFollowsTheFormatAndEveryLengthComesBack) {
    const Method& m = GetParam();
    EXPECT_EQ(encipher(m, u"pw", "").size(), m.emptySize);
    for (size_t n = 0; n <= 40; ++n) {
        const std::string plain = testsupport::noise(n, static_cast<unsigned>(n));
        const std::string data = encipher(m, u"pw", plain);
        const size_t b = m.blockSize;
        // The layout is salt, one check block, then data plus integrity padded by 1 to b bytes; b
        // × ((b + n + i) / b + 1) equals b + b × ((n + i) / b + 1). For AES with n = 13: 8 + 16 ×
        // ((16 + 13 + 20) / 16 + 1) = 8 + 16 × 4 = 72.
        EXPECT_EQ(data.size(), 8 + b * ((b + n + m.integritySize) / b + 1)) << n;
        EXPECT_EQ(decipher(m, u"pw", data), plain) << n;
    }
}

TEST_P(Cipher, RoundTripKeepsNulBytesWhateverTheBlocks) {
    const Method& m = GetParam();
    const std::string plain = std::string("\0a\0\0b", 5) + testsupport::noise(50000) + std::string(3, '\0');
    // Chunks of 5000 to encrypt and 7 to decrypt put block edges at uneven places. NUL bytes sit
    // at the start, inside and at the end of the message.
    const std::string data = encipher(m, u"Passw\u00f6rd", plain, 5000);
    EXPECT_EQ(decipher(m, u"Passw\u00f6rd", data, 7), plain);
    EXPECT_EQ(decipher(m, u"Passw\u00f6rd", data), plain);
}

TEST_P(Cipher, EachMessageGetsANewSalt) {
    const Method& m = GetParam();
    auto stage = createEncryptFilter(m.name, u"pw");
    const std::string first = testsupport::runStage(*stage, "same bytes");
    const std::string second = testsupport::runStage(*stage, "same bytes");
    // The first 8 bytes are the salt. Reusing one stage must still draw a new salt for each
    // message.
    EXPECT_NE(first.substr(0, 8), second.substr(0, 8));
    EXPECT_EQ(decipher(m, u"pw", first), "same bytes");
    EXPECT_EQ(decipher(m, u"pw", second), "same bytes");
}

TEST_P(Cipher, WrongPasswordFailsAtTheKeyCheckBeforeAnyByte) {
    const Method& m = GetParam();
    const std::string data = encipher(m, u"right", testsupport::noise(1000));
    auto stage = createDecryptFilter(m.name, u"wrong");
    ASSERT_TRUE(stage->begin());
    size_t offset = 0;
    try {
        // Feeds one byte per call and expects no output, so the error must come before any
        // plaintext is released.
        for (; offset < data.size(); ++offset) {
            uint64_t produced = 0;
            const BYTE* out = stage->process(reinterpret_cast<const BYTE*>(data.data()) + offset, 1, produced,
                                             offset + 1 == data.size());
            EXPECT_EQ(out, nullptr);
        }
        FAIL() << "no error";
    } catch (const CryptoPP::WrongPassphraseErr& e) {
        EXPECT_EQ(e.GetWhat(), "DefaultDecryptor: cannot decrypt message with this passphrase");
        // The error comes with the last byte of salt plus check block: offset 8 + 16 − 1 = 23 for
        // AES, and 15 for DES.
        EXPECT_EQ(offset, 8 + m.blockSize - 1);
    }
}

TEST_P(Cipher, DataShorterThanSaltAndOneBlockIsDamaged) {
    const Method& m = GetParam();
    const std::string data = encipher(m, u"pw", "message");
    // Every prefix too short to hold salt and check block, the empty one included, must raise
    // DamagedDataErr. That error carries the same text as a wrong passphrase.
    for (size_t length = 0; length < 8 + m.blockSize; ++length) {
        try {
            decipher(m, u"pw", data.substr(0, length));
            ADD_FAILURE() << length;
        } catch (const CryptoPP::DamagedDataErr& e) {
            EXPECT_EQ(e.GetWhat(), "DefaultDecryptor: cannot decrypt message with this passphrase");
        }
    }
}

TEST_P(Cipher, FlippedByteAfterTheKeyCheckIsDamage) {
    const Method& m = GetParam();
    const CryptoPP::SecByteBlock key = passwordKeyBytes(u"pw");
    const std::string plain = testsupport::noise(45);
    const std::string data = through(*templateEncryptor(m.name, key, "saltsalt"), plain);
    // Flips one bit in each byte past the check block in turn. Either the MAC check or an error
    // from the StreamTransformationFilter must catch it.
    for (size_t i = 8 + m.blockSize; i < data.size(); ++i) {
        std::string damaged = data;
        damaged[i] ^= 0x20;
        try {
            through(*templateDecryptor(m.name, key), damaged);
            ADD_FAILURE() << i;
        } catch (const CryptoPP::DamagedDataErr& e) {
            const std::string text = e.GetWhat();
            EXPECT_TRUE(text == "DefaultDecryptorWithMAC: MAC check failed" ||
                        text.find("StreamTransformationFilter") == 0)
                << text;
        }
    }
    // Losing only the last byte must also count as damage.
    std::string truncated = data.substr(0, data.size() - 1);
    EXPECT_THROW(through(*templateDecryptor(m.name, key), truncated), CryptoPP::DamagedDataErr);
}

TEST_P(Cipher, StageStartsCleanAfterABrokenStream) {
    const Method& m = GetParam();
    const std::string good = encipher(m, u"pw", testsupport::noise(3000));
    auto encrypt = createEncryptFilter(m.name, u"pw");
    ASSERT_TRUE(encrypt->begin());
    uint64_t produced = 0;
    // Leaves this stream unfinished. The next runStage on the same stage must still produce a
    // complete message that deciphers on its own.
    encrypt->process(reinterpret_cast<const BYTE*>(good.data()), 100, produced, false);
    EXPECT_EQ(decipher(m, u"pw", testsupport::runStage(*encrypt, "after")), "after");

    auto decrypt = createDecryptFilter(m.name, u"pw");
    std::string damaged = good;
    damaged[good.size() / 2] ^= 1;
    // A damaged stream and then a truncated one both fail. The same decrypt stage must afterwards
    // read a good stream in full.
    EXPECT_THROW(testsupport::runStage(*decrypt, damaged), CryptoPP::DamagedDataErr);
    EXPECT_THROW(testsupport::runStage(*decrypt, good.substr(0, 500)), CryptoPP::DamagedDataErr);
    EXPECT_EQ(testsupport::runStage(*decrypt, good), testsupport::noise(3000));
}

TEST_P(Cipher, OverlongPasswordIsRefused) {
    const Method& m = GetParam();
    // The longest allowed password still round-trips.
    const CString longest(std::u16string(kMaxPasswordLength, u'k'));
    EXPECT_EQ(decipher(m, longest, encipher(m, longest, "abc")), "abc");
    // One more unit would bring the stretching input near its 16-bit limit,
    // past which the key would stop depending on the password.
    const CString tooLong = longest + u"k";
    EXPECT_THROW(createEncryptFilter(m.name, tooLong), CEasyException);
    EXPECT_THROW(createDecryptFilter(m.name, tooLong), CEasyException);
}

INSTANTIATE_TEST_SUITE_P(Methods, Cipher, ::testing::ValuesIn(kMethods), methodName);

TEST(CipherFactory, OnlyTheExactMethodNamesEncrypt) {
    for (const char16_t* name : {u"", u"des", u"aes", u"fastaes", u"DES ", u"Blowfish"}) {
        EXPECT_EQ(createEncryptFilter(name, u"pw"), nullptr) << CString(name);
        EXPECT_EQ(createDecryptFilter(name, u"pw"), nullptr) << CString(name);
    }
    PipeMaker plain;
    // The factory returns null for the lower-case name, and adding that null leaves the pipe
    // copying bytes unchanged.
    plain.add(createEncryptFilter(u"des", u"pw"));
    EXPECT_EQ(testsupport::runStage(plain, "stays plain"), "stays plain");
}

TEST(CipherFactory, PasswordIsKeyedAsUtf16LittleEndian) {
    // "x" is keyed as the two bytes 78 00; the same text as one 8-bit byte is
    // another key.
    const CryptoPP::SecByteBlock wide = passwordKeyBytes(u"x");
    ASSERT_EQ(wide.size(), 2u);
    EXPECT_EQ(wide[0], 'x');
    EXPECT_EQ(wide[1], 0);
    const byte narrow[] = {'x'};
    // This encryptor is keyed with the single byte 'x'. Deciphering with AES (kMethods[1]) under
    // the two-byte key from u"x" must fail at the key check.
    cipher::AESEncryptor encryptor(narrow, 1);
    const std::string data = through(encryptor, "abc");
    EXPECT_THROW(decipher(kMethods[1], u"x", data), CryptoPP::WrongPassphraseErr);
}

// "DES" is the format of the crypto library's legacy envelope with MAC (two-key
// triple DES, SHA-1, HMAC-SHA1, 200 rounds), apart from the error texts.
TEST(CipherLegacyInterop, DESBothWays) {
    const CryptoPP::SecByteBlock key = passwordKeyBytes(u"Schl\u00fcssel");
    // The lengths cover empty input, one byte, exactly one DES block, a partial second block and a
    // long message.
    for (size_t n : {0, 1, 8, 13, 1000}) {
        const std::string plain = testsupport::noise(n, 3);
        CryptoPP::LegacyEncryptorWithMAC legacyEncryptor(key, key.size());
        EXPECT_EQ(decipher(kMethods[0], u"Schl\u00fcssel", through(legacyEncryptor, plain)), plain) << n;

        CryptoPP::LegacyDecryptorWithMAC legacyDecryptor(key, key.size());
        EXPECT_EQ(through(legacyDecryptor, encipher(kMethods[0], u"Schl\u00fcssel", plain)), plain) << n;
    }
}

struct Vector {
    const char16_t* method;
    const char16_t* password;
    const char* salt;
    const char* plain;
    const char* enciphered;
};

const Vector kVectors[] = {
#include "vectors/CipherVectors.inc"
};

// Unlike testbytes::fromHex, this takes unspaced pairs only and stops before a lone final digit.
std::string fromHex(const char* hex) {
    std::string bytes;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        bytes += static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16));
    return bytes;
}

// Vectors written by vectors/make_cipher_vectors.py, an independent
// implementation of the format in Python.
TEST(CipherKnownAnswers, TemplatesAndStagesMatchTheVectors) {
    // Fails if the included vectors come out empty or cut short, instead of passing with nothing
    // checked.
    ASSERT_GT(std::size(kVectors), 100u);
    for (const Vector& v : kVectors) {
        const CryptoPP::SecByteBlock key = passwordKeyBytes(v.password);
        const std::string plain = fromHex(v.plain);
        const std::string expected = fromHex(v.enciphered);
        const std::string context =
            CString(v.method).toUtf8() + " " + CString(v.password).toUtf8() + " " + std::to_string(plain.size());
        EXPECT_EQ(through(*templateEncryptor(v.method, key, fromHex(v.salt)), plain), expected) << context;
        // Finds the Method whose name matches the vector, so the vector can also be read back
        // through a stage.
        const Method& method = *std::find_if(std::begin(kMethods), std::end(kMethods),
                                             [&](const Method& m) { return CString(m.name) == v.method; });
        EXPECT_EQ(decipher(method, v.password, expected), plain) << context;
    }
}

TEST(Cipher, EncryptionToolHasTheStagesFormatAsTheStagesUnderTheUtf16Password) {
    // The password check record passes the storage password's UTF-16LE bytes.
    const CEncryptionTool tool(std::string("p\0w\0", 4), u"DES");
    auto stage = createDecryptFilter(u"DES", u"pw");
    // A stage keyed from u"pw" reads what the tool wrote, so the tool and the stage key the same
    // bytes.
    EXPECT_EQ(testsupport::runStage(*stage, tool.Encrypt("record")), "record");
}

}  // namespace
