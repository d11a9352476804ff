#pragma once
// Data for tests.
#include <string>

namespace testsupport {

// Bytes that compress poorly: a fixed-seed generator, so failures repeat.
inline std::string noise(size_t length, unsigned seed = 1) {
    std::string bytes(length, '\0');
    unsigned state = seed * 2654435761u + 1;
    for (char& c : bytes) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

}  // namespace testsupport
