#pragma once
// Local accounts as the password database knows them, behind an interface so
// that tests can bring accounts of their own (homes in a temporary tree).
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/process/UserContext.h"
#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"

namespace platform {

struct Account {
    CString name;
    uint32_t uid = 0;
    uint32_t gid = 0;
    CString home;
    CString shell;
};

class AccountSource {
public:
    virtual ~AccountSource() = default;
    // Names compare exactly, as the password database does.
    virtual std::optional<Account> find(const CString& name) = 0;
    // Every account, in the database's order.
    virtual std::vector<Account> all() = 0;
};

// The password database (getpwnam_r, getpwent) unless a test installed
// another source; an empty pointer restores the database.
std::shared_ptr<AccountSource> accountSource();
void setAccountSource(std::shared_ptr<AccountSource> source);

// The shell lets the account log on: listed in /etc/shells and not one of
// the "nologin"/"false" refusers.
bool isLoginShell(const CString& shell);

// The folders of an account as its own session would have them. Another
// user's environment cannot be read, so its configuration folder is taken to
// be the XDG default, <home>/.config.
UserProfilePaths profilePathsOf(const Account& account);

}  // namespace platform

// The name of the process user (getpwuid of the effective uid). `size` is in
// characters, terminator included, on input and output; a small buffer gives
// ERROR_INSUFFICIENT_BUFFER and the size needed, an uid without an entry
// ERROR_NONE_MAPPED.
BOOL GetUserNameW(char16_t* buffer, DWORD* size);

// Whether the process user is an administrator: on Linux, root (effective uid 0).
BOOL IsUserAnAdmin();
