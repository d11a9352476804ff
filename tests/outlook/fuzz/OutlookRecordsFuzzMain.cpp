// The libFuzzer entry of the clang fuzz tree.
#include "OutlookRecordsFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzOutlookRecords(data, size);
    return 0;
}
