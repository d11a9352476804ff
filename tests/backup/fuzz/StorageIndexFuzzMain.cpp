// The libFuzzer entry of the clang fuzz tree.
#include "../TestItems.h"
#include "StorageIndexFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const TestItemRegistration registration;
    fuzzStorageIndex(data, size);
    return 0;
}
