#pragma once
// One fuzz input, read as the data block of each Outlook record ("msol",
// "ofld", "ol97"); a record that reads is written back. Every failure must be
// an exception; nothing may crash, hang or allocate without bound.
#include <cstddef>
#include <cstdint>

void fuzzOutlookRecords(const uint8_t* data, size_t size);
