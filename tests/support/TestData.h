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

// Whether `bytes` of `size` are a state of a file that a writer rewrites
// from its first byte to its last, each pass one letter below the one
// before: one pass up to some byte and the pass before it after that, so a
// state it had steps down once at most, by one. (A writer held up half-way
// leaves such a state at rest, and it may be read whole.)
inline bool aStateOfARewrittenFile(const std::string& bytes, size_t size) {
    if (bytes.size() != size) return false;
    int steps = 0;
    for (size_t i = 1; i < bytes.size(); ++i) {
        if (bytes[i] == bytes[i - 1]) continue;
        if (static_cast<unsigned char>(bytes[i] + 1) != static_cast<unsigned char>(bytes[i - 1])) return false;
        ++steps;
    }
    return steps <= 1;
}

}  // namespace testsupport
