#pragma once
// The temporary folder: <appCache>/tmp, private to the process user (0700,
// ours, not a link) also after a switch to another user's profile.
#include "platform/text/CString.h"

// The temporary folder with its final "/"; made private on the way. Throws
// "ErrFileSystem" when it cannot be (a link, someone else's folder).
CString getTempFolder();
// A unique name in the temporary folder beginning "brimvel_". Only a name:
// no file is made (the folder is private, so no one else can take it).
CString makeTempFileName();

namespace Util {
// The program's own folder "brimvel" in the temporary folder, private like it.
void EnsureAppTempFolder();
// A new empty file in the program's temporary folder, named from the first
// three characters of `prefix`; throws "ErrFileSystem" when none can be made.
CString GetTempFileName(const CString& prefix);
}  // namespace Util
