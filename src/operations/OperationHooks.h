#pragma once
// What the worker asks of the storage-information cache and of the run
// report. The library's own (StorageInfoOperation::DropCached and
// BackupReport) serve unless others are installed, as tests do.
#include "platform/text/CString.h"

class AbstractOperation;

class OperationRunHooks {
public:
    virtual ~OperationRunHooks() = default;
    // Before every run: no cached index survives into a run that may change
    // the storage.
    virtual void dropCachedStorageInfo() = 0;
    // The next three are called only for an operation that has a report.
    virtual void markReportStart(AbstractOperation& operation) = 0;
    // After the run, with its error text ("" when it succeeded). May throw;
    // the worker ignores that.
    virtual void writeReport(AbstractOperation& operation, const CString& errorText) = 0;
    // One failed item, as a counted error.
    virtual void addReportError(AbstractOperation& operation, const CString& line) = 0;
    // A line the report shows among the errors without counting it.
    virtual void addReportNote(AbstractOperation& operation, const CString& line) = 0;
};

// The hooks must outlive their installation; null restores the library's own.
void setOperationRunHooks(OperationRunHooks* hooks);
OperationRunHooks* operationRunHooks();
