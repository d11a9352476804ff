#pragma once
// The temporary store file a backup copies Outlook's folders into.
#include "platform/text/CString.h"

// A new empty file in the program's private temporary folder, named with
// "BVOP"; the caller appends ".pst" for the store it builds.
CString GetTempPstName();
// Makes `path` an empty store for the installed Outlook: the 64-bit format
// named "Personal Folders" from Outlook 2003 (11) on, else the 32-bit format
// named "Brimvel". The store is built beside `path` and renamed over it, so
// a failure leaves what was there. Throws "ErrFileSystem" (CEasyException).
void WritePstTemplate(const CString& path);
// Whether the file can be opened for reading while others may only read it:
// false while Outlook or another program has it open for writing.
bool CanOpenForReading(const CString& path);
