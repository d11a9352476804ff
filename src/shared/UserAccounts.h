#pragma once
// The account the program works for. It starts as the process user and can
// be switched to another local account whose password was checked: the
// switch is a process-wide user context (documents, desktop and HKEY_USERS
// hive of that account), not an identity change of the process, so the
// temporary folder and application data stay the process user's, and reading
// the other account's files needs "SeBackupPrivilege" (CAP_DAC_READ_SEARCH).
// Switching is done by the UI thread; other threads only read.
#include <set>

#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"

class CSystem {
public:
    // The process user's name. Throws std::exception with "[ CSystem::
    // GetCurrentUserName ] can't retrieve current user name, reason is: "
    // and the system's text of the error.
    static CString GetCurrentUserName();
};

// Fills the accounts offered for switching: accounts with an uid of 1000 or
// more and a login shell.
void initUserAccounts();
std::set<CString> localAccounts();

// The user that started the process, and the one the program works for.
CString logonUserName();
CString activeUserName();
// The active user differs from the logon user, A-Z folded.
bool isSwitchedUser();
// The temporary folder to use for the switched-to user (the process user's,
// with its final "/"), empty while no switch is active.
CString getSwitchedUserTempPath();

// Checks a local account's password (domain "."). With `token` the caller
// gets a token for the account and closes it. False with the last error: a
// wrong password, an unknown or refused account, or, without root, any
// account but the process user's (ERROR_PRIVILEGE_NOT_HELD).
bool validateUserPassword(const char16_t* domain, const char16_t* user, const char16_t* password, HANDLE* token);

// Makes `user` the active account. The logon user's own name (exact case)
// needs no password and ends a switch; any other name is checked with the
// password first. A switch that fails at any step leaves the previous one
// fully in place.
bool switchToUser(const CString& user, const CString& password);

// The user context is the process's, so a thread started after a switch
// already works for the active account: these keep the design's calls
// meaningful. `impersonateSwitchedUser` installs the active account's context
// again (true without a switch); `stopImpersonation` has no per-thread token
// to drop and answers true.
bool impersonateSwitchedUser();
bool stopImpersonation();
// A token of the active account (the process user's when no switch is
// active) that the caller closes; INVALID_HANDLE_VALUE on failure.
HANDLE duplicateActiveToken();
// Installs the context of the token's account for the whole process; the
// process user's token or null removes any switched context.
bool setThreadTokenAll(HANDLE token);
