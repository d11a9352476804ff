/*
 * Access tokens are TokenObject entries in the handle table, each holding a fixed copy of an
 * account and whether it is the process user's own. OpenProcessToken builds one from the process
 * user. LogonUserW builds one for an account from accountSource(), after checking the domain, the
 * caller's privilege and the password. tokenAccount and isProcessToken read the entry back through
 * handleObjectAs, so any handle that is not a token answers false.
 */
#include "platform/process/Tokens.h"

#include <unistd.h>

#include <string_view>

#include "platform/errors/LastError.h"
#include "platform/files/Folders.h"
#include "platform/process/Authenticator.h"

namespace platform {
namespace {

// Both fields are const: a token keeps the account it was made with, even if the account database
// changes later.
class TokenObject : public KernelObject {
public:
    TokenObject(Account account, bool processToken) : account(std::move(account)), processToken(processToken) {}
    const Account account;
    const bool processToken;
};

// The process user as far as the password database knows it; the uid and the
// home folder are always there.
Account processAccount() {
    // If GetUserNameW fails, or the name is not in the account source, the account keeps only what
    // is set below.
    Account account;
    char16_t name[256];
    DWORD size = 256;
    if (GetUserNameW(name, &size)) {
        account.name = CString(name);
        // A database entry replaces the whole account. The uid, gid and home set below then
        // overwrite its fields, so these always come from the running process.
        if (const auto known = accountSource()->find(account.name)) account = *known;
    }
    account.uid = geteuid();
    account.gid = getegid();
    account.home = folders::home();
    return account;
}

// A null domain, an empty one or "." all mean the local machine. Any other domain makes LogonUserW
// fail with ERROR_LOGON_FAILURE.
bool isLocalDomain(LPCWSTR domain) {
    return !domain || !*domain || std::u16string_view(domain) == u".";
}

}  // namespace

bool tokenAccount(HANDLE token, Account& account) {
    const auto object = handleObjectAs<TokenObject>(token);
    if (!object) return false;
    account = object->account;
    return true;
}

bool isProcessToken(HANDLE token) {
    const auto object = handleObjectAs<TokenObject>(token);
    return object && object->processToken;
}

}  // namespace platform

BOOL OpenProcessToken(HANDLE process, DWORD, HANDLE* token) {
    if (process != GetCurrentProcess() || !token) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *token = platform::registerHandle(std::make_shared<platform::TokenObject>(platform::processAccount(), true));
    return TRUE;
}

BOOL LogonUserW(LPCWSTR user, LPCWSTR domain, LPCWSTR password, DWORD, DWORD, HANDLE* token) {
    if (!user || !token) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto account = platform::accountSource()->find(CString(user));
    if (!platform::isLocalDomain(domain) || !account) {
        SetLastError(ERROR_LOGON_FAILURE);
        return FALSE;
    }
    // Only a process with effective uid 0 may check another account's password. Otherwise the
    // account's uid must be the caller's own.
    if (geteuid() != 0 && account->uid != geteuid()) {
        SetLastError(ERROR_PRIVILEGE_NOT_HELD);
        return FALSE;
    }
    // A null password is checked as the empty string.
    const DWORD verdict =
        platform::authenticator()->verify(account->name, password ? std::u16string_view(password) : u"");
    if (verdict != ERROR_SUCCESS) {
        SetLastError(verdict);
        return FALSE;
    }
    *token = platform::registerHandle(std::make_shared<platform::TokenObject>(*account, false));
    return TRUE;
}
