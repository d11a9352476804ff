// A library of ours, as the file-version reader meets one.
#include "platform/com/ModuleVersion.h"

BRIMVEL_EXPORT_MODULE_VERSION()
