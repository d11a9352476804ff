// The libFuzzer entry of the clang fuzz tree.
#include "FtpListingFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzFtpListing(data, size);
    return 0;
}
