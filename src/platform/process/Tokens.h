#pragma once
// Access tokens: a handle that names an account (the process user, or one
// whose password was checked). The program's user context and privilege
// questions take them; they carry no rights of their own.
#include "platform/process/Accounts.h"
#include "platform/process/Handles.h"
#include "platform/text/WinTypes.h"

inline constexpr DWORD TOKEN_QUERY = 0x0008;
inline constexpr DWORD TOKEN_ADJUST_PRIVILEGES = 0x0020;
inline constexpr DWORD LOGON32_LOGON_INTERACTIVE = 2;
inline constexpr DWORD LOGON32_PROVIDER_DEFAULT = 0;

// The token of the process user. `process` must be GetCurrentProcess().
BOOL OpenProcessToken(HANDLE process, DWORD access, HANDLE* token);

// Checks the password of a local account (domain null, empty or ".") through
// the installed authenticator and gives a token for it. Without root only the
// process user's own password can be checked: another account fails with
// ERROR_PRIVILEGE_NOT_HELD before anything is asked. An unknown account or
// another domain is ERROR_LOGON_FAILURE.
BOOL LogonUserW(LPCWSTR user, LPCWSTR domain, LPCWSTR password, DWORD logonType, DWORD logonProvider, HANDLE* token);

namespace platform {

// The account a token stands for; false with ERROR_INVALID_HANDLE when the
// handle is not a token.
bool tokenAccount(HANDLE token, Account& account);
// Whether the token is the process user's own (from OpenProcessToken).
bool isProcessToken(HANDLE token);

}  // namespace platform
