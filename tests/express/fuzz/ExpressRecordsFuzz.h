#pragma once
// One fuzz input, read as the data block of a record of every type the mail
// area registers (a record that reads is written back) and as a message data
// file, as the restore reads one. Every failure must be an exception;
// nothing may crash, hang or allocate without bound.
#include <cstddef>
#include <cstdint>

void fuzzExpressRecords(const uint8_t* data, size_t size);
