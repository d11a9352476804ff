#pragma once
// CRC-32 and Adler-32 computed by libdeflate, with the interface of the
// crypto library's classes (Restart, Update, Final, DIGESTSIZE) and the same
// digest bytes: CRC-32 least significant byte first, Adler-32 most
// significant first. libdeflate folds many bytes per step with the
// processor's carry-less multiply and vector units, where the crypto library
// takes a table look-up per byte.
#include <cstddef>
#include <cstdint>

#include "platform/text/WinTypes.h"

class Crc32 {
public:
    static constexpr size_t DIGESTSIZE = 4;
    void Restart() { value_ = 0; }
    void Update(const BYTE* data, size_t length);
    // Writes the digest and starts anew.
    void Final(BYTE* digest);

private:
    uint32_t value_ = 0;
};

class Adler32 {
public:
    static constexpr size_t DIGESTSIZE = 4;
    void Restart() { value_ = 1; }
    void Update(const BYTE* data, size_t length);
    void Final(BYTE* digest);

private:
    uint32_t value_ = 1;
};
