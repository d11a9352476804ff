/*
 * Supplies the run hooks the worker uses: an installed set when there is one, else a static set.
 * The static set forwards to StorageInfoOperation's cache and to the operation's own report.
 */
#include "OperationHooks.h"

#include <atomic>

#include "AbstractOperation.h"
#include "BackupReport.h"
#include "StorageInfoOperation.h"

namespace {

// The storage-information cache and the run report of this library.
class StandardRunHooks : public OperationRunHooks {
public:
    void dropCachedStorageInfo() override { StorageInfoOperation::DropCached(); }
    void markReportStart(AbstractOperation& operation) override { operation.report->markStart(); }
    void writeReport(AbstractOperation& operation, const CString& errorText) override {
        operation.report->write(errorText);
    }
    void addReportError(AbstractOperation& operation, const CString& line) override {
        operation.report->addError(line, true);
    }
    void addReportNote(AbstractOperation& operation, const CString& line) override {
        // The same addError call as for errors, with false, so the line is listed without being
        // counted.
        operation.report->addError(line, false);
    }
};

StandardRunHooks standardHooks;
std::atomic<OperationRunHooks*> installed{nullptr};

}  // namespace

void setOperationRunHooks(OperationRunHooks* hooks) {
    installed.store(hooks);
}

OperationRunHooks* operationRunHooks() {
    OperationRunHooks* hooks = installed.load();
    // A single atomic load, so hooks can be swapped while the worker runs; null gives the static
    // hooks, which live for the whole program.
    return hooks ? hooks : &standardHooks;
}
