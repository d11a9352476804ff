#pragma once
// Feeds raw listing bytes through the line splitter and the line readers.
#include <cstddef>
#include <cstdint>

void fuzzFtpListing(const uint8_t* data, size_t size);
