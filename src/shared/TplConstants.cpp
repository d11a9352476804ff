#include "TplConstants.h"

#include "platform/errors/LastError.h"
#include "platform/process/RandomBytes.h"

namespace CryptoPP {

void randomSalt(byte* salt, size_t length) {
    if (!platform::randomBytes(salt, length))
        throw Exception(Exception::IO_ERROR,
                        "randomSalt: no random bytes from the kernel, error " + std::to_string(GetLastError()));
}

// The messages of a round differ only in their first two bytes and all have
// one length, so they are padded once per round and fed to the compression
// function directly: the streaming hash's buffering, copying and checks cost
// more than the compression itself on a message of a few dozen bytes, and an
// enciphered store stretches a key for every file it writes or reads.
void sha1StretchRounds(byte* buffer, size_t length, int rounds) {
    constexpr size_t kBlock = SHA1::BLOCKSIZE;
    constexpr size_t kDigest = SHA1::DIGESTSIZE;
    const size_t messageLength = 2 + length;
    // The 0x80 byte and the 64-bit bit count follow the message.
    const size_t blocks = (messageLength + 9 + kBlock - 1) / kBlock;
    SecByteBlock message(blocks * kBlock);
    std::memset(message, 0, message.size());
    message[messageLength] = 0x80;
    PutWord(false, BIG_ENDIAN_ORDER, message + message.size() - 8, word64(messageLength) * 8);
    SecBlock<word32> words(blocks * kBlock / 4);
    FixedSizeSecBlock<word32, 5> state;
    while (rounds-- > 0) {
        std::memcpy(message + 2, buffer, length);
        for (size_t w = 0; w < words.size(); ++w) words[w] = GetWord<word32>(false, BIG_ENDIAN_ORDER, message + 4 * w);
        const word32 firstLow = words[0] & 0xFFFF;
        for (size_t offset = 0; offset < length; offset += kDigest) {
            words[0] = word32(offset & 0xFFFF) << 16 | firstLow;
            SHA1::InitState(state);
            for (size_t b = 0; b < blocks; ++b) SHA1::Transform(state, words + b * (kBlock / 4));
            for (size_t w = 0; w < 5; ++w) PutWord(false, BIG_ENDIAN_ORDER, buffer + offset + 4 * w, state[w]);
        }
    }
}

}  // namespace CryptoPP
