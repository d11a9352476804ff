#pragma once
// Operations, sinks and scoped installations shared by the operation tests.
#include <any>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "operations/AbstractOperation.h"
#include "operations/Functor.h"
#include "operations/OperationHooks.h"
#include "operations/RealtimeIgnoredPaths.h"
#include "platform/messages/MessageBoxService.h"
#include "support/TestEnvironment.h"

namespace optest {

// An operation whose work, type and result the test gives.
class TestOperation : public AbstractOperation {
public:
    explicit TestOperation(std::function<void(TestOperation&)> work = {}, int type = 9,
                           std::shared_ptr<Device> device = {}, const CString& profile = u"anna")
        : AbstractOperation(std::move(device), profile, 0), work_(std::move(work)), type_(type) {}
    ~TestOperation() override {
        if (destroyed) ++*destroyed;
    }

    void execute() override {
        if (work_) work_(*this);
    }
    int getOperationType() override { return type_; }

    std::atomic<int>* destroyed = nullptr;

private:
    std::function<void(TestOperation&)> work_;
    int type_;
};

// Records every event as one line; questions run on the calling thread.
class RecordingSink : public IBackupHandlerEvents {
public:
    void onProgress(const CString& text, ULONGLONG done, ULONGLONG total) override {
        add("progress " + text.toUtf8() + " " + std::to_string(done) + "/" + std::to_string(total));
    }
    void onStatus(const CString& text) override { add("status [" + text.toUtf8() + "]"); }
    void onFinished(AbstractOperation* operation) override {
        add("finished " + std::to_string(operation->getOperationType()));
    }
    void runSync(Functor* functor) override { (*functor)(); }

    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    void add(std::string event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

// Reports statuses to a callback; asks nothing of anyone.
class StatusSink : public IBackupHandlerEvents {
public:
    void onProgress(const CString&, ULONGLONG, ULONGLONG) override {}
    void onStatus(const CString& text) override {
        if (onText) onText(text);
    }
    void onFinished(AbstractOperation*) override {}
    void runSync(Functor* functor) override { (*functor)(); }
    std::function<void(const CString&)> onText;
};

// A message-box service installed for the scope, in a run that lets it
// answer (no non-interactive switch, no script).
class ScopedBoxService {
public:
    explicit ScopedBoxService(platform::MessageBoxService& service)
        : nonInteractive_("BRIMVEL_NONINTERACTIVE", nullptr), script_("BRIMVEL_MSGBOX_SCRIPT", nullptr) {
        platform::setMessageBoxService(&service);
    }
    ~ScopedBoxService() { platform::setMessageBoxService(nullptr); }

private:
    testsupport::ScopedEnv nonInteractive_;
    testsupport::ScopedEnv script_;
};

// The realtime item monitor's ignore list: "+path", "-path" and "*" (cleared)
// in call order.
class RecordingIgnoreList : public RealtimeIgnoredPaths {
public:
    void addIgnoredPath(const CString& path) override { add(u"+" + path); }
    void removeIgnoredPath(const CString& path) override { add(u"-" + path); }
    void clearIgnoredPaths() override { add(u"*"); }
    std::vector<CString> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    void add(const CString& call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
    }
    mutable std::mutex mutex_;
    std::vector<CString> calls_;
};

class ScopedRunHooks {
public:
    explicit ScopedRunHooks(OperationRunHooks& hooks) { setOperationRunHooks(&hooks); }
    ~ScopedRunHooks() { setOperationRunHooks(nullptr); }
};

// The error lines runs add to their reports, installed while it lives.
class ReportLines : public OperationRunHooks {
public:
    ReportLines() { setOperationRunHooks(this); }
    ~ReportLines() override { setOperationRunHooks(nullptr); }
    ReportLines(const ReportLines&) = delete;
    ReportLines& operator=(const ReportLines&) = delete;

    void dropCachedStorageInfo() override {}
    void markReportStart(AbstractOperation&) override {}
    void writeReport(AbstractOperation&, const CString&) override {}
    void addReportError(AbstractOperation&, const CString& line) override { lines.push_back(line.toUtf8()); }
    void addReportNote(AbstractOperation&, const CString& line) override { notes.push_back(line.toUtf8()); }
    std::vector<std::string> lines;
    // The lines that count as no error.
    std::vector<std::string> notes;
};

}  // namespace optest
