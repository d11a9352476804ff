#pragma once
// Asking the file system whether we may write somewhere, by trying it.
#include "platform/text/CString.h"

namespace platform {

// Creates a new file whose path is `prefix` followed by a unique suffix
// (never an existing file), then closes and deletes it. False with the last
// error set when it cannot be created.
bool probeFileCreation(const CString& prefix);

}  // namespace platform
