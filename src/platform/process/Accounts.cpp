/*
 * Reads local accounts from the password database with the reentrant lookups, or from a source a
 * test installed. accountSource creates the database source lazily under a mutex and hands out
 * shared_ptrs, so replacing the source does not destroy one still in use. lookupEntry serves
 * lookups by name and GetUserNameW's lookup by uid alike, and turns errors and unknown entries
 * into last-error codes.
 */
#include "platform/process/Accounts.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <mutex>
#include <string>

#include "platform/errors/LastError.h"

namespace platform {
namespace {

Account accountOf(const passwd& pw) {
    return Account{CString::fromUtf8(pw.pw_name ? pw.pw_name : ""), pw.pw_uid, pw.pw_gid,
                   CString::fromUtf8(pw.pw_dir ? pw.pw_dir : ""), CString::fromUtf8(pw.pw_shell ? pw.pw_shell : "")};
}

// Calls `lookup` with a buffer that grows until the entry fits.
template <class Lookup>
std::optional<Account> lookupEntry(Lookup lookup) {
    // Starts at 1024 bytes and grows fourfold on ERANGE: 4096, 16384, 65536, 262144, 1048576. At 1
    // MiB a further ERANGE is reported as an error.
    std::vector<char> buffer(1024);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int err = lookup(&entry, buffer.data(), buffer.size(), &found);
        if (err == ERANGE && buffer.size() < (size_t{1} << 20)) {
            buffer.resize(buffer.size() * 4);
            continue;
        }
        if (err != 0) {
            setLastErrorFromErrno(err);
            return std::nullopt;
        }
        // A zero return with no entry means the name or uid is unknown.
        if (!found) {
            SetLastError(ERROR_NONE_MAPPED);
            return std::nullopt;
        }
        return accountOf(entry);
    }
}

class SystemAccountSource : public AccountSource {
public:
    std::optional<Account> find(const CString& name) override {
        const std::string narrow = name.toUtf8();
        return lookupEntry([&](passwd* entry, char* buffer, size_t size, passwd** found) {
            return getpwnam_r(narrow.c_str(), entry, buffer, size, found);
        });
    }

    std::vector<Account> all() override {
        // getpwent keeps one cursor per process.
        static std::mutex cursor;
        std::lock_guard lock(cursor);
        std::vector<Account> accounts;
        setpwent();
        while (const passwd* pw = getpwent()) accounts.push_back(accountOf(*pw));
        endpwent();
        return accounts;
    }
};

std::mutex sourceMutex;
std::shared_ptr<AccountSource> installedSource;

}  // namespace

std::shared_ptr<AccountSource> accountSource() {
    std::lock_guard lock(sourceMutex);
    // After setAccountSource(nullptr), this call makes a fresh database source.
    if (!installedSource) installedSource = std::make_shared<SystemAccountSource>();
    return installedSource;
}

void setAccountSource(std::shared_ptr<AccountSource> source) {
    std::lock_guard lock(sourceMutex);
    installedSource = std::move(source);
}

bool isLoginShell(const CString& shell) {
    const std::string path = shell.toUtf8();
    // Refuses by suffix first, for example "/usr/sbin/nologin" and "/bin/false". After that, only
    // an exact line of /etc/shells counts, and a missing file gives false.
    if (path.empty() || path.ends_with("nologin") || path.ends_with("/false")) return false;
    std::ifstream shells("/etc/shells");
    for (std::string line; std::getline(shells, line);)
        if (line == path) return true;
    return false;
}

UserProfilePaths profilePathsOf(const Account& account) {
    return UserProfilePaths{account.name, account.home, account.home + u"/.config"};
}

}  // namespace platform

BOOL GetUserNameW(char16_t* buffer, DWORD* size) {
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const uid_t uid = geteuid();
    const auto account = platform::lookupEntry([&](passwd* entry, char* data, size_t length, passwd** found) {
        return getpwuid_r(uid, entry, data, length, found);
    });
    if (!account) return FALSE;
    // Counts the terminator: the name "ann" needs 4.
    const DWORD needed = static_cast<DWORD>(account->name.GetLength()) + 1;
    if (!buffer || *size < needed) {
        *size = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // Copies the name plus the one character that follows it.
    std::copy_n(account->name.GetString(), needed, buffer);
    *size = needed;
    return TRUE;
}

BOOL IsUserAnAdmin() { return geteuid() == 0 ? TRUE : FALSE; }
