#pragma once
// Test doubles for the password database and the password check, so that
// user switches run against accounts whose homes live in a temporary tree.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/errors/LastError.h"
#include "platform/process/Accounts.h"
#include "platform/process/Authenticator.h"

class TestAccountSource : public platform::AccountSource {
public:
    explicit TestAccountSource(std::vector<platform::Account> accounts) : accounts_(std::move(accounts)) {}

    std::optional<platform::Account> find(const CString& name) override {
        for (const auto& account : accounts_)
            if (account.name == name) return account;
        return std::nullopt;
    }
    std::vector<platform::Account> all() override { return accounts_; }

private:
    std::vector<platform::Account> accounts_;
};

// Knows one password per user and records every check it was asked for.
class TestAuthenticator : public platform::Authenticator {
public:
    struct Check {
        CString user;
        const char16_t* passwordData;
    };

    void setPassword(const CString& user, const CString& password) { passwords_[user] = password; }

    DWORD verify(const CString& user, std::u16string_view password) override {
        std::lock_guard lock(mutex_);
        checks_.push_back({user, password.data()});
        const auto it = passwords_.find(user);
        if (it == passwords_.end()) return ERROR_LOGON_FAILURE;
        return it->second.view() == password ? ERROR_SUCCESS : ERROR_INVALID_PASSWORD;
    }

    std::vector<Check> checks() {
        std::lock_guard lock(mutex_);
        return checks_;
    }

private:
    std::mutex mutex_;
    std::map<CString, CString> passwords_;
    std::vector<Check> checks_;
};
