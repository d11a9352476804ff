#pragma once
// One fuzz input, read as a whole mail-store (".dbx") file: its header, both
// index trees, every record they list and every message's text. Every
// failure must be the reader's exception; nothing may crash, hang or
// allocate without bound.
#include <cstddef>
#include <cstdint>

void fuzzDbxReader(const uint8_t* data, size_t size);
