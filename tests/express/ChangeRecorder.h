#pragma once
// Records the changes a mail monitor reports, from whatever thread, and
// lets the test wait for them.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "express/AccountsMonitor.h"
#include "express/MailFoldersMonitor.h"

class ChangeRecorder : public OutlookX::AccountsMonitor::IChangeAccounts,
                       public OutlookX::MailFoldersMonitor::IChangeFolder {
public:
    void OnChangeAccounts(const OutlookX::OEFolderPath& path) override { record(path); }
    void OnChangeFolder(const OutlookX::OEFolderPath& path) override { record(path); }

    // False when fewer than `count` came within the bound, which only stops a
    // hang (see waitUntil).
    bool waitFor(size_t count, std::chrono::seconds bound = std::chrono::seconds(60)) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, bound, [&] { return paths_.size() >= count; });
    }
    std::vector<OutlookX::OEFolderPath> paths() {
        std::lock_guard lock(mutex_);
        return paths_;
    }
    size_t count() {
        std::lock_guard lock(mutex_);
        return paths_.size();
    }
    void clear() {
        std::lock_guard lock(mutex_);
        paths_.clear();
    }

private:
    void record(const OutlookX::OEFolderPath& path) {
        {
            std::lock_guard lock(mutex_);
            paths_.push_back(path);
        }
        arrived_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<OutlookX::OEFolderPath> paths_;
};
