#pragma once
// One fuzz input read as a copy-hook mailslot message, as any process of the
// user could send it. The reader must take at most its buffer, find a drop
// folder only in an absolute placeholder path, and read back what the
// writer makes of the text it found.
#include <cstddef>
#include <cstdint>

void fuzzCopyHookMessage(const uint8_t* data, size_t size);
