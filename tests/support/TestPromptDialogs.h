#pragma once
// The temporary-password dialog and the folder browser played by the test:
// each prompt takes the next planned answer (none left: cancelled) and is
// recorded with the thread it was shown on.
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "operations/PromptDialogs.h"

namespace testsupport {

class TestPromptDialogs : public dialogs::PromptDialogs {
public:
    struct Shown {
        CString text;  // the prompt, or the initial folder
        std::thread::id thread;
    };

    // nullopt: cancel.
    void planPassword(std::optional<CString> password) {
        std::lock_guard lock(mutex_);
        passwords_.push_back(std::move(password));
    }
    void planFolder(const CString& folder) {
        std::lock_guard lock(mutex_);
        folders_.push_back(folder);
    }

    bool askTempPassword(const CString& prompt, CString& password) override {
        std::lock_guard lock(mutex_);
        passwordPrompts_.push_back({prompt, std::this_thread::get_id()});
        if (passwords_.empty()) return false;
        const std::optional<CString> answer = passwords_.front();
        passwords_.pop_front();
        if (answer) password = *answer;
        return answer.has_value();
    }
    CString browseForFolder(const CString& initialFolder, const CString&) override {
        std::lock_guard lock(mutex_);
        folderPrompts_.push_back({initialFolder, std::this_thread::get_id()});
        if (folders_.empty()) return {};
        const CString folder = folders_.front();
        folders_.pop_front();
        return folder;
    }

    std::vector<Shown> passwordPrompts() const {
        std::lock_guard lock(mutex_);
        return passwordPrompts_;
    }
    std::vector<Shown> folderPrompts() const {
        std::lock_guard lock(mutex_);
        return folderPrompts_;
    }

private:
    mutable std::mutex mutex_;
    std::deque<std::optional<CString>> passwords_;
    std::deque<CString> folders_;
    std::vector<Shown> passwordPrompts_;
    std::vector<Shown> folderPrompts_;
};

// Installs the dialogs for the scope.
class ScopedPromptDialogs {
public:
    explicit ScopedPromptDialogs(dialogs::PromptDialogs& dialogs) { dialogs::setPromptDialogs(&dialogs); }
    ~ScopedPromptDialogs() { dialogs::setPromptDialogs(nullptr); }
    ScopedPromptDialogs(const ScopedPromptDialogs&) = delete;
    ScopedPromptDialogs& operator=(const ScopedPromptDialogs&) = delete;
};

}  // namespace testsupport
