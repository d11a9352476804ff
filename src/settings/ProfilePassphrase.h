#pragma once
// The passphrase that enciphers the profile files and the secret settings in
// them. It cannot be a setting itself, since it is needed to read the
// settings; it is chosen when the program is built (CMake cache variable
// BRIMVEL_PROFILE_PASSPHRASE). Changing it makes existing profiles unreadable.
#include "platform/text/CString.h"

namespace settings {

const CString& profilePassphrase();

}  // namespace settings
