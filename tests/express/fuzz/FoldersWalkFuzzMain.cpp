// The libFuzzer entry of the clang fuzz tree.
#include "FoldersWalkFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzFoldersWalk(data, size);
    return 0;
}
