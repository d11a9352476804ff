// The libFuzzer entry of the clang fuzz tree.
#include "CopyHookFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzCopyHookMessage(data, size);
    return 0;
}
