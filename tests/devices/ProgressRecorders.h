#pragma once
// Doubles that note every progress report, from whichever thread it comes,
// and let a test wait (bounded) for the reports it expects.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "backup/ProgressInfo.h"
#include "operations/IBackupHandlerEvents.h"

namespace devtest {

struct ProgressReport {
    enum Kind { Total, Value, Status } kind;
    ULONGLONG value = 0;
    CString text;
    std::thread::id thread;
};

class ReportLog {
public:
    void add(ProgressReport::Kind kind, ULONGLONG value, const CString& text) {
        const std::lock_guard guard(mutex_);
        reports_.push_back({kind, value, text, std::this_thread::get_id()});
        changed_.notify_all();
    }
    std::vector<ProgressReport> reports() const {
        const std::lock_guard guard(mutex_);
        return reports_;
    }
    // True once `count` reports of the kind came, within 10 s.
    bool waitFor(ProgressReport::Kind kind, size_t count) const {
        std::unique_lock guard(mutex_);
        return changed_.wait_for(guard, std::chrono::seconds(10), [&] {
            size_t n = 0;
            for (const ProgressReport& report : reports_) n += report.kind == kind;
            return n >= count;
        });
    }
    std::vector<ProgressReport> ofKind(ProgressReport::Kind kind) const {
        std::vector<ProgressReport> found;
        for (const ProgressReport& report : reports())
            if (report.kind == kind) found.push_back(report);
        return found;
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<ProgressReport> reports_;
};

// An operation's progress as devices see it.
class RecordingProgress : public ProgressInfo, public ReportLog {
public:
    RecordingProgress() : ProgressInfo(0) {}
    void setTotal(ULONGLONG total) override { add(ProgressReport::Total, total, CString()); }
    void setProgressValue(ULONGLONG done) override { add(ProgressReport::Value, done, CString()); }
    void setProgress(ULONGLONG done, const CString& text1, const CString&) override {
        add(ProgressReport::Value, done, text1);
        if (onProgress) onProgress(done);
    }
    void setStatus(const CString& text1, const CString&) override { add(ProgressReport::Status, 0, text1); }
    void askInsertNewMedia() override {}

    // Runs on every setProgress, and may throw as an aborted operation does.
    std::function<void(ULONGLONG)> onProgress;
};

// An event sink: progress values with their text, totals noted as Total.
class RecordingSink : public IBackupHandlerEvents, public ReportLog {
public:
    void onProgress(const CString& text, ULONGLONG done, ULONGLONG total) override {
        add(ProgressReport::Total, total, text);
        add(ProgressReport::Value, done, text);
    }
    void onStatus(const CString& text) override { add(ProgressReport::Status, 0, text); }
    void onFinished(AbstractOperation*) override {}
    void runSync(Functor*) override {}
};

}  // namespace devtest
