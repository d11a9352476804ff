#pragma once
// Unpredictable bytes from the kernel's random source.
#include <cstddef>

namespace platform {

// Fills `buffer` with `length` random bytes. False with the last error set
// when the kernel refuses (never a partial fill reported as success).
bool randomBytes(void* buffer, size_t length);

}  // namespace platform
