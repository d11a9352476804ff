#pragma once
// One fuzz input, used twice: as a record's data block and as a whole index
// file, which is walked, changed and restored from. Every failure must be an
// exception; nothing may crash or hang. The item factory's registrations are
// the fuzz's own; the texts come from the dictionary, which must exist.
#include <cstddef>
#include <cstdint>

void fuzzStorageIndex(const uint8_t* data, size_t size);
