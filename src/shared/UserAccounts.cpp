/*
 * Keeps the program's user state in one lazily built UserState, whose fields are read and written
 * under its mutex; readers get copies. switchToUser checks the password and builds the new context
 * through prepareSwitch and setThreadTokenAll. Only then does it swap token, temp path and name
 * under the lock, and it closes the replaced token outside the lock. setThreadTokenAll either
 * removes the switched context or installs a registry hive resolver and the account's profile
 * paths.
 */
#include "UserAccounts.h"

#include <unistd.h>

#include <mutex>
#include <stdexcept>

#include "ApiErrorText.h"
#include "EasyException.h"
#include "File.h"
#include "Security.h"
#include "TempFiles.h"
#include "platform/files/Folders.h"
#include "platform/process/Accounts.h"
#include "platform/process/Tokens.h"
#include "platform/process/UserContext.h"
#include "platform/registry/Registry.h"

namespace {

struct UserState {
    UserState() {
        try {
            logonUserName = CSystem::GetCurrentUserName();
        } catch (const std::exception&) {
            // An uid without a name in the password database still is a user.
            logonUserName = FormatString(u"%u", static_cast<uint32_t>(geteuid()));
        }
        // Both names start equal, so isSwitchedUser answers false until a switch.
        activeUserName = logonUserName;
    }

    std::mutex mutex;
    CString logonUserName;
    CString activeUserName;
    // Null while no switch is active; owned here and closed by switchToUser when it is replaced.
    HANDLE activeUserToken = nullptr;
    CString activeUserTempPath;
    std::set<CString> localAccounts;
};

UserState& state() {
    static UserState userState;
    return userState;
}

HANDLE activeToken() {
    std::lock_guard lock(state().mutex);
    return state().activeUserToken;
}

void installContext(const platform::Account& account, const CString& sid) {
    const platform::UserProfilePaths paths = platform::profilePathsOf(account);
    const CString hive = paths.configHome + u"/brimvel/registry";
    // The switched account's SID maps to its own hive, the process user's SID to the program's
    // configuration hive, and any other SID to an empty path.
    platform::registry::setUserHiveResolver([sid, hive](const CString& wanted) {
        if (wanted.CompareNoCase(sid) == 0) return hive;
        if (wanted.CompareNoCase(platform::registry::currentUserSid()) == 0)
            return platform::folders::appConfig() + u"/registry";
        return CString();
    });
    platform::switchUserContext(paths);
}

void removeContext() {
    // Undoes installContext: the user context first, then the resolver.
    platform::resetUserContext();
    platform::registry::setUserHiveResolver({});
}

// What the account's context needs besides its token; false with the last
// error when something is missing.
bool prepareSwitch(HANDLE token, CString& tempPath) {
    platform::Account account;
    if (!platform::tokenAccount(token, account)) return false;
    if (!Util::File::IsDirectory(account.home)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    try {
        tempPath = getTempFolder();
    } catch (const CEasyException&) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

}  // namespace

CString CSystem::GetCurrentUserName() {
    char16_t name[260];
    DWORD size = 260;
    if (!GetUserNameW(name, &size)) {
        throw std::runtime_error("[ CSystem::GetCurrentUserName ] can't retrieve current user name, reason is: " +
                                 getApiErrorText(GetLastError()).toUtf8());
    }
    return CString(name);
}

void initUserAccounts() {
    std::set<CString> found;
    // Example: an account with uid 999 is left out whatever its shell; one with uid 1000 and a
    // login shell is offered.
    for (const auto& account : platform::accountSource()->all())
        if (account.uid >= 1000 && platform::isLoginShell(account.shell)) found.insert(account.name);
    // The set is built without the lock and moved in at once, so readers never see it half filled.
    std::lock_guard lock(state().mutex);
    state().localAccounts = std::move(found);
}

std::set<CString> localAccounts() {
    std::lock_guard lock(state().mutex);
    return state().localAccounts;
}

CString logonUserName() {
    std::lock_guard lock(state().mutex);
    return state().logonUserName;
}

CString activeUserName() {
    std::lock_guard lock(state().mutex);
    return state().activeUserName;
}

bool isSwitchedUser() {
    std::lock_guard lock(state().mutex);
    // Example: with "Alice" active and "alice" logged on, this answers that no switch is active.
    return state().activeUserName.CompareNoCase(state().logonUserName) != 0;
}

CString getSwitchedUserTempPath() {
    std::lock_guard lock(state().mutex);
    return state().activeUserToken ? state().activeUserTempPath : CString();
}

bool validateUserPassword(const char16_t* domain, const char16_t* user, const char16_t* password, HANDLE* token) {
    HANDLE logon = nullptr;
    if (!LogonUserW(user, domain, password, LOGON32_LOGON_INTERACTIVE, LOGON32_PROVIDER_DEFAULT, &logon)) return false;
    // With a token pointer, ownership of the token passes to the caller; otherwise the token is
    // closed here.
    if (token)
        *token = logon;
    else
        CloseHandle(logon);
    return true;
}

bool switchToUser(const CString& user, const CString& password) {
    UserState& s = state();
    HANDLE token = nullptr;
    CString tempPath;
    const bool toLogonUser = user == logonUserName();
    if (!toLogonUser) {
        if (!validateUserPassword(u".", user, password, &token)) return false;
        // The new context is complete before it replaces the current one,
        // so a failure leaves the previous switch as it was.
        if (!prepareSwitch(token, tempPath) || !setThreadTokenAll(token)) {
            // Kept across CloseHandle, which may change the last error.
            const DWORD error = GetLastError();
            CloseHandle(token);
            SetLastError(error);
            return false;
        }
    } else {
        // A null token only removes the context and cannot fail, so the result is not checked.
        setThreadTokenAll(nullptr);
    }
    HANDLE previous = nullptr;
    {
        std::lock_guard lock(s.mutex);
        previous = s.activeUserToken;
        s.activeUserToken = token;
        s.activeUserTempPath = tempPath;
        s.activeUserName = toLogonUser ? s.logonUserName : user;
    }
    // Closed outside the lock, once the state no longer holds it.
    if (previous) CloseHandle(previous);
    return true;
}

bool impersonateSwitchedUser() {
    const HANDLE token = activeToken();
    // Without a switch there is no token, and the answer is true with nothing done.
    return !token || setThreadTokenAll(token);
}

bool stopImpersonation() {
    return true;
}

HANDLE duplicateActiveToken() {
    HANDLE duplicate = nullptr;
    const HANDLE token = activeToken();
    // With a switch, the active token is duplicated with the same access; without one, the process
    // token is opened for query only.
    const BOOL made = token ? DuplicateHandle(GetCurrentProcess(), token, GetCurrentProcess(), &duplicate, 0, FALSE,
                                              DUPLICATE_SAME_ACCESS)
                            : OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &duplicate);
    return made ? duplicate : INVALID_HANDLE_VALUE;
}

bool setThreadTokenAll(HANDLE token) {
    if (!token) {
        removeContext();
        return true;
    }
    platform::Account account;
    if (!platform::tokenAccount(token, account)) return false;
    // The process user's own token is treated like null; any other token installs its account's
    // context under its SID.
    if (platform::isProcessToken(token))
        removeContext();
    else
        installContext(account, getTokenUserSidString(token));
    return true;
}
