#pragma once
// An item change monitor with file types that keeps the paths it reports
// (relative to a test tree) and the watches it asks for, and a way to know
// that it has handled everything that happened so far.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "operations/BackupFilter.h"
#include "realtime/ItemChangeMonitorWithFTB.h"
#include "support/TestEnvironment.h"

namespace realtimetest {

class RecordingItemMonitor : public RealtimeBackup::ItemChangeMonitorWithFTB {
public:
    explicit RecordingItemMonitor(const testsupport::TempTree& tree) : root_(tree.at().toUtf8() + "/") {
        // Sanitizer trees run slowly.
        setLockWait(std::chrono::seconds(30));
        setOnItemChanged([this](const PhysicalPath& path) {
            std::lock_guard guard(mutex_);
            reports_.push_back(relative(path.str()));
        });
    }
    ~RecordingItemMonitor() override { stop(); }

    // The reports so far, once the worker has handled all that was queued
    // before the call.
    std::set<std::string> settled() {
        EXPECT_TRUE(drain());
        std::lock_guard guard(mutex_);
        return {reports_.begin(), reports_.end()};
    }
    // The watches asked of the directory monitor: "add <path> tree",
    // "add <path> plain", "remove <path>".
    std::vector<std::string> watchCalls() {
        std::lock_guard guard(mutex_);
        return calls_;
    }
    // What the directory monitor told: "<directory>:<name>".
    std::set<std::string> notifications() {
        std::lock_guard guard(mutex_);
        return notifications_;
    }
    void clear() {
        std::lock_guard guard(mutex_);
        reports_.clear();
        calls_.clear();
        notifications_.clear();
    }

    bool addDir(CString directory, bool watchSubtree) override {
        keepCall("add " + relative(directory) + (watchSubtree ? " tree" : " plain"));
        return ItemChangeMonitorWithFTB::addDir(directory, watchSubtree);
    }
    bool removeDir(CString directory) override {
        keepCall("remove " + relative(directory));
        return ItemChangeMonitorWithFTB::removeDir(directory);
    }

    using DirectoryChangeMonitor::watcher;

protected:
    void onChange(const CString& directory, const CString& name) override {
        {
            std::lock_guard guard(mutex_);
            notifications_.insert(relative(directory) + ":" + name.toUtf8());
        }
        ItemChangeMonitorWithFTB::onChange(directory, name);
    }

private:
    std::string relative(const CString& path) const {
        const std::string text = path.toUtf8();
        return text.rfind(root_, 0) == 0 ? text.substr(root_.size()) : text;
    }
    void keepCall(const std::string& call) {
        std::lock_guard guard(mutex_);
        calls_.push_back(call);
    }

    const std::string root_;
    std::mutex mutex_;
    std::vector<std::string> reports_;
    std::vector<std::string> calls_;
    std::set<std::string> notifications_;
};

// Lets through every path but those ending in one suffix; throws for a path
// ending in "bad".
class SuffixFilter : public BackupFilter {
public:
    explicit SuffixFilter(std::string refused) : refused_(std::move(refused)) {}
    bool operator()(const CString& path) override {
        const std::string text = path.toUtf8();
        if (text.ends_with("bad")) throw std::runtime_error("filter failed");
        return !text.ends_with(refused_);
    }

private:
    std::string refused_;
};

}  // namespace realtimetest
