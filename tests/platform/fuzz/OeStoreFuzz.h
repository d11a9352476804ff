#pragma once
// One fuzz input fed to the emulated mail store's table readers and to the
// message header reader. Every table failure must be a StoreError; a table
// that reads must write back to the same bytes, since the store writes each
// state one way only.
#include <cstddef>
#include <cstdint>

void fuzzOeStore(const uint8_t* data, size_t size);
