#pragma once
// The copy hook's end of the copy-hook mailslot. Qt-free and without state,
// so the shell extension calls it from the file manager's process.
#include "platform/text/CString.h"

namespace platform {

// Sends the drop message for `destination` (the path the placeholder folder
// would be copied to) to the program's mailslot, without waiting. False with
// the last error set: ERROR_FILENAME_EXCED_RANGE for a message longer than
// the reader's buffer, ERROR_FILE_NOT_FOUND when no program listens.
bool sendCopyHookDrop(const CString& destination);
// The same to the mailslot socket at `mailslotPath`.
bool sendCopyHookDrop(const CString& mailslotPath, const CString& destination);

}  // namespace platform
