#pragma once
// Privileges of the process user, which on Linux are capabilities (see
// platform/process/Capabilities.h for which capability stands for which privilege).
#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"

// The token holds the privilege, enabled or not. Only the process token can
// hold one; another account's token never does. False with the last error
// set for an unknown privilege or a handle that is not a token.
bool hasPrivilege(HANDLE token, const char16_t* privilege);

// The program may act for other local users: on the NT family, the process
// holds "SeBackupPrivilege" and "SeRestorePrivilege", and before Windows XP
// also "SeTcbPrivilege".
bool mayHandleOtherUsers();

// Enables a privilege for the calling thread for the guard's life; the
// destructor disables it again when enabling succeeded. A privilege that was
// already enabled stays so: root has every capability in effect from the
// start, and a guard must not take one away from it.
class PrivilegeGuard {
public:
    explicit PrivilegeGuard(const CString& name);
    ~PrivilegeGuard();
    PrivilegeGuard(const PrivilegeGuard&) = delete;
    PrivilegeGuard& operator=(const PrivilegeGuard&) = delete;

    // True when the adjustment went through; a privilege the process does not
    // hold still answers true (last error ERROR_NOT_ALL_ASSIGNED).
    bool enable(bool on);
    bool enabled() const { return enabled_; }

private:
    CString name_;
    bool wasEnabled_ = false;
    bool enabled_ = false;
};
