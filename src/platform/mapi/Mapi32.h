#pragma once
// The module "mapi32.dll": MAPI's C functions under the names (decorated as
// the 32-bit library exports them) that callers resolve with GetProcAddress.
#include "platform/CString.h"

namespace platform::mapi {

// Registers the module under `name`; a profile's "DLLPathEx" may name
// another file, which the simulator registers the same way.
void registerMapi32(const CString& name = CString(u"mapi32.dll"));

}  // namespace platform::mapi
