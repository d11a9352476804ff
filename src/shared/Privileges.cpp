/*
 * Checks the process's privileges and enables one for a scope. hasPrivilege answers only for a
 * token that resolves to an account and is the process token, and then asks about the process
 * itself. PrivilegeGuard records the prior state, so its destructor undoes only what it changed.
 */
#include "Privileges.h"

#include "platform/process/Capabilities.h"
#include "platform/process/OsProfile.h"
#include "platform/process/Tokens.h"

bool hasPrivilege(HANDLE token, const char16_t* privilege) {
    platform::Account account;
    if (!platform::tokenAccount(token, account)) return false;
    return platform::isProcessToken(token) && platform::privilegeHeld(CString(privilege ? privilege : u""));
}

bool mayHandleOtherUsers() {
    const platform::OsProfile os = platform::osProfile();
    if (!os.ntFamily) return false;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    bool may = hasPrivilege(token, u"SeBackupPrivilege") && hasPrivilege(token, u"SeRestorePrivilege");
    // A major version below 5, or exactly 5.0, also needs SeTcbPrivilege; 5.1 and later do not.
    if (may && (os.major < 5 || (os.major == 5 && os.minor == 0))) may = hasPrivilege(token, u"SeTcbPrivilege");
    CloseHandle(token);
    return may;
}

PrivilegeGuard::PrivilegeGuard(const CString& name) : name_(name), wasEnabled_(platform::privilegeEnabled(name)) {
    enabled_ = enable(true);
}

PrivilegeGuard::~PrivilegeGuard() {
    if (enabled_ && !wasEnabled_) enable(false);
}

bool PrivilegeGuard::enable(bool on) {
    return platform::adjustPrivilege(name_, on);
}
