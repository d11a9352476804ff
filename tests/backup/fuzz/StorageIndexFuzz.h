#pragma once
// One fuzz input, used twice: as a record's data block and as a whole index
// file. Every failure must be an exception; nothing may crash or hang.
#include <cstddef>
#include <cstdint>

void fuzzStorageIndex(const uint8_t* data, size_t size);
