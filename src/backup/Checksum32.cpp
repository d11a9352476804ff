/*
 * Keeps one running checksum per object, extended by libdeflate on each Update; Final writes four
 * digest bytes and restarts.
 */
#include "Checksum32.h"

#include <libdeflate.h>

void Crc32::Update(const BYTE* data, size_t length) {
    if (length) value_ = libdeflate_crc32(value_, data, length);
}

void Crc32::Final(BYTE* digest) {
    for (size_t i = 0; i < DIGESTSIZE; ++i) digest[i] = static_cast<BYTE>(value_ >> (8 * i));
    Restart();
}

void Adler32::Update(const BYTE* data, size_t length) {
    if (length) value_ = libdeflate_adler32(value_, data, length);
}

void Adler32::Final(BYTE* digest) {
    // Shifts 24, 16, 8, 0: most significant byte first.
    for (size_t i = 0; i < DIGESTSIZE; ++i) digest[i] = static_cast<BYTE>(value_ >> (8 * (DIGESTSIZE - 1 - i)));
    Restart();
}
