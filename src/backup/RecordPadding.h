#pragma once
// Record data kept in whole blocks, so that a record rewritten with a little
// more data still fits in place.
#include <cstdint>

// The least multiple of 16384 not below n (0 stays 0).
constexpr uint32_t RoundUpTo16K(uint32_t n) {
    return static_cast<uint32_t>((uint64_t{n} + 16383) & ~uint64_t{16383});
}
