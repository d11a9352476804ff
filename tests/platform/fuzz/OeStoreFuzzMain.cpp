// The libFuzzer entry of the clang fuzz tree.
#include "OeStoreFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzOeStore(data, size);
    return 0;
}
