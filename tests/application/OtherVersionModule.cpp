// A file-manager extension built for another version of the program.
#include "platform/com/ModuleVersion.h"

extern "C" __attribute__((visibility("default"))) uint64_t brimvel_module_version() {
    return kBrimvelFileVersion + 1;
}
