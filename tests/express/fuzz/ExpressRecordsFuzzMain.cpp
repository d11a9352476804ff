// The libFuzzer entry of the clang fuzz tree.
#include "ExpressRecordsFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzExpressRecords(data, size);
    return 0;
}
