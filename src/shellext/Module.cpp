// The library's identity: the program starts only beside an extension of its
// own version.
#include "platform/com/ModuleVersion.h"

BRIMVEL_EXPORT_MODULE_VERSION()
