#pragma once
// A directory change monitor that keeps what it is told, and a way to know
// that it has been told everything that happened so far.
#include <gtest/gtest.h>

#include <chrono>
#include <compare>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "realtime/DirectoryChangeMonitor.h"

namespace realtimetest {

struct Report {
    bool removed = false;
    std::string directory;
    std::string name;
    auto operator<=>(const Report&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Report& report) {
    return out << (report.removed ? "removed(" : "changed(") << report.directory << ", \"" << report.name << "\")";
}

inline Report changed(const CString& directory, const std::string& name) {
    return {false, directory.toUtf8(), name};
}
inline Report removed(const CString& directory, const std::string& name) {
    return {true, directory.toUtf8(), name};
}

class RecordingMonitor : public RealtimeBackup::DirectoryChangeMonitor {
public:
    // Called on the worker before a report is kept; it may throw or block.
    using Hook = std::function<void(const Report&)>;

    explicit RecordingMonitor(Hook hook = {}) : hook_(std::move(hook)) {
        // Sanitizer trees run slowly; the tests that need the bound set it.
        setLockWait(std::chrono::seconds(30));
    }
    ~RecordingMonitor() override { stop(); }

    // Every report so far, once the worker has handled all that was queued
    // before the call: a lock returns only after that.
    std::set<Report> settled() {
        EXPECT_TRUE(lockFile(kBarrier));
        EXPECT_TRUE(unlockFile(kBarrier));
        std::lock_guard guard(mutex_);
        return {reports_.begin(), reports_.end()};
    }
    std::vector<Report> reports() {
        std::lock_guard guard(mutex_);
        return reports_;
    }
    void clear() {
        std::lock_guard guard(mutex_);
        reports_.clear();
    }

    using DirectoryChangeMonitor::watcher;

protected:
    void onChange(const CString& directory, const CString& name) override {
        keep({false, directory.toUtf8(), name.toUtf8()});
    }
    void onRemove(const CString& directory, const CString& name) override {
        keep({true, directory.toUtf8(), name.toUtf8()});
    }

private:
    static constexpr const char16_t* kBarrier = u"/.brimvel-realtime-test-barrier";

    void keep(const Report& report) {
        if (hook_) hook_(report);
        std::lock_guard guard(mutex_);
        reports_.push_back(report);
    }

    Hook hook_;
    std::mutex mutex_;
    std::vector<Report> reports_;
};

}  // namespace realtimetest
