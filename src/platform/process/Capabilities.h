#pragma once
// Privileges are Linux capabilities of the calling thread:
//   "SeBackupPrivilege"   CAP_DAC_READ_SEARCH (read any file, list any folder)
//   "SeRestorePrivilege"  CAP_DAC_OVERRIDE and CAP_FOWNER (write any file, set owners' attributes)
//   "SeShutdownPrivilege" CAP_SYS_BOOT
//   "SeTcbPrivilege"      CAP_SETUID and CAP_SETGID (act as another account)
// Names fold A-Z; any other name is ERROR_NO_SUCH_PRIVILEGE. A privilege is
// held when all its capabilities are in the permitted set, enabled when they
// are in the effective set.
#include "platform/text/CString.h"

namespace platform {

bool privilegeHeld(const CString& name);
bool privilegeEnabled(const CString& name);
// Raises (`on`) or drops the privilege's capabilities in the calling
// thread's effective set. Like a token adjustment, raising a privilege that
// is not held still answers true, with ERROR_NOT_ALL_ASSIGNED; only the held
// capabilities are raised.
bool adjustPrivilege(const CString& name, bool on);

}  // namespace platform
