#pragma once
// The module "mapi32.dll": MAPI's C functions under the names (decorated as
// the 32-bit library exports them) that callers resolve with GetProcAddress.
// It is one of the layer's built-in modules (platform/com/Modules.h).
#include <string>
#include <vector>

#include "platform/com/Modules.h"

namespace platform::mapi {

const modules::SymbolTable& mapi32Symbols();

// The "DLLPathEx" of every mail client under HKLM "SOFTWARE\Clients\Mail":
// the library a mail client names for MAPI is this module, whatever file it
// names.
std::vector<std::u16string> mailClientLibraryPaths();

}  // namespace platform::mapi
