// The libFuzzer entry of the clang fuzz tree.
#include "DbxReaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzDbxReader(data, size);
    return 0;
}
