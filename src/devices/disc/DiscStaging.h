#pragma once
// Staging files of the disc device: a stored file waits in one until the
// session it belongs to is recorded. They lie in <cache>/brimvel/ISOTemp,
// which only the user may enter (PLATFORM.md folders table); the old TMP
// override is gone.
#include "platform/text/CString.h"

// A new empty file "tmpBV<random>" (0600) in the staging folder. Throws
// CriticalGeneralError "MsgErrorPreparingFiles: <system text>" when the
// folder is not the user's own or no file can be made in it.
CString newStagingFile();
