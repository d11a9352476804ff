#pragma once
// The record of one run the UI wants kept: error lines collected while it
// works (in a temporary file), then, once the worker has finished it, an
// entry in the history log and an HTML report "log<id>.html" in UTF-16LE.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"

class TempFileOutputTarget;

// Seconds since 1970 UTC.
using ReportClock = std::function<int64_t()>;
// An empty clock restores the system clock.
void setReportClock(ReportClock clock);

// Set by every counted error, cleared by every new report; read by the UI
// after a run has finished.
extern std::atomic<bool> lastRunHadErrors;
// The id of the last report written; 0 at start.
extern std::atomic<int> lastReportId;

// "&", "<" and ">" as entities; quotes stay.
CString escapeXml(const CString& text);

class BackupReport {
public:
    BackupReport();
    ~BackupReport();
    BackupReport(const BackupReport&) = delete;
    BackupReport& operator=(const BackupReport&) = delete;

    void markStart();
    void setTargetInfo(const CString& target, const CString& type);
    void setBackupSetText(const CString& other);
    // The number of files the run stored; the report shows it as it is.
    void setItemCount(ULONGLONG count);
    void setDiskCounts(int total, int used);
    void addError(const CString& text, bool counted);
    // Records the run with its error text ("" when it ended normally).
    void write(const CString& fatalErrorText);

    DWORD getErrorCount() const { return errorCount; }

private:
    CString buildReportHead(int id, const CString& fatalErrorText, const CString& completed, const CString& timeUsed);
    CString row(const char16_t* key, const CString& value, bool red) const;

    DWORD errorCount = 0;
    CString errorLinesFile;
    std::unique_ptr<TempFileOutputTarget> errorLines;
    int64_t startTime = 0;
    CString target;
    CString type;
    CString other;
    ULONGLONG itemCount = 0;
    int diskTotal = 0;
    int diskUsed = 0;
    bool hasDiskInfo = false;
};
