#pragma once
// The program's snapshot service: one process-wide wrapper over VSSAPI.DLL,
// made on first need and never destroyed. Backups call ResetForBackup when
// their run begins and again when it has stored its items; the application
// calls CleanUp while it exits. Nothing here throws, and no failure is shown
// to the user: without a snapshot the shadow path is empty.
//
// Not thread-safe: everything but CleanUp runs on the operation worker
// thread, CleanUp on the UI thread at exit.
#include "platform/text/CString.h"

namespace VSSWrapperInterface {

// Makes and loads the wrapper on first call; whether snapshots can be made.
bool IsAvailable();
// The path of the same file inside its volume's snapshot, the snapshot made
// on first need; empty when there is none.
CString GetShadowFilePath(const CString& path);
// Releases the snapshots made since the previous reset, with the orphans,
// or, when none were made, leaves that to the next shadow path.
void ResetForBackup();
// Releases the program's own snapshots.
void CleanUp();

// Make the wrapper of the XP or the Server 2003 edition when none exists.
void CreateWrapper();
void CreateWrapper2003();
// Windows Server 2003 or Vista and later: the 2003 edition.
bool IsWin2003OrLater();

}  // namespace VSSWrapperInterface
