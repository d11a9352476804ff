#pragma once
// The multi-disc dialog played by the test: each request runs the next
// planned action (the user handling the tray) and takes the planned answer
// (none left: cancelled); every request is recorded with the thread it was
// shown on.
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "operations/MultidiskBackupDialog.h"

namespace testsupport {

class ScriptedMultidiskBackupDialog : public dialogs::CMultidiskBackupDialog {
public:
    struct Shown {
        MultidiskBackupInfo info;
        std::thread::id thread;
    };

    // true: "ContinueBackupBtn", false: "CancelBackupBtn".
    void plan(bool answer, std::function<void()> action = {}) {
        std::lock_guard lock(mutex_);
        plan_.push_back({answer, std::move(action)});
    }

    bool Ask(const MultidiskBackupInfo& info) override {
        Planned next{false, {}};
        {
            std::lock_guard lock(mutex_);
            shown_.push_back({info, std::this_thread::get_id()});
            if (plan_.empty()) return false;
            next = std::move(plan_.front());
            plan_.pop_front();
        }
        if (next.action) next.action();
        return next.answer;
    }

    std::vector<Shown> shown() const {
        std::lock_guard lock(mutex_);
        return shown_;
    }
    // Forgets the answers not taken.
    void dropPlan() {
        std::lock_guard lock(mutex_);
        plan_.clear();
    }

private:
    struct Planned {
        bool answer;
        std::function<void()> action;
    };
    mutable std::mutex mutex_;
    std::deque<Planned> plan_;
    std::vector<Shown> shown_;
};

// Installs the dialog for the scope.
class ScopedMultidiskBackupDialog {
public:
    explicit ScopedMultidiskBackupDialog(dialogs::CMultidiskBackupDialog& dialog) {
        dialogs::setMultidiskBackupDialog(&dialog);
    }
    ~ScopedMultidiskBackupDialog() { dialogs::setMultidiskBackupDialog(nullptr); }
    ScopedMultidiskBackupDialog(const ScopedMultidiskBackupDialog&) = delete;
    ScopedMultidiskBackupDialog& operator=(const ScopedMultidiskBackupDialog&) = delete;
};

}  // namespace testsupport
