/*
 * Collects one run's error lines as escaped HTML fragments in a temporary file, then turns the run
 * into a history-log entry and an HTML report. The setters only store values that buildReportHead
 * reads later. markStart must come before write, because the elapsed time is measured from
 * startTime. write trims the log and deletes the reports of dropped entries, appends the new
 * entry, then writes the report: a UTF-16LE head with a summary table, the copied error lines, and
 * closing tags. Every time stamp comes from now(), which an installed ReportClock can replace.
 */
#include "BackupReport.h"

#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "HistoryLog.h"
#include "RealtimeIgnoredPaths.h"
#include "backup/CopyFile.h"
#include "backup/FileInputSource.h"
#include "backup/FileOutputTarget.h"
#include "platform/files/Folders.h"
#include "platform/text/LocaleTexts.h"
#include "platform/time/CTime.h"
#include "settings/DateTimeTexts.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "shared/File.h"
#include "shared/Paths.h"
#include "shared/StringUtils.h"
#include "shared/TempFiles.h"
#include "xml/LangDictionary.h"

std::atomic<bool> lastRunHadErrors{false};
std::atomic<int> lastReportId{0};

namespace {

constexpr char16_t kHeader[] =
    u"<html><head><style>\r\n"
    u"td.lft{color:navy;text-align:right;font-family:verdana;font-size:8pt;width:60%}\r\n"
    u"td.rht{text-align:center;font-family:verdana;font-size:8pt}\r\n"
    u"td.rht_red{text-align:center;font-family:verdana;font-size:8pt;color:red}\r\n"
    u"p.titl{font-family:verdana;font-weight:bold;font-size:9pt}\r\n"
    u"p.err{font-family:verdana;font-size:8pt}\r\n"
    u"</style></head><body bgColor='#f0f0f0'>\r\n";

// clockLock guards reportClock, so a setReportClock call running alongside a report never races
// with now().
std::mutex clockLock;
ReportClock reportClock;

int64_t now() {
    std::lock_guard guard(clockLock);
    // An empty std::function falls back to std::time, so setReportClock({}) restores the system
    // clock.
    return reportClock ? reportClock() : static_cast<int64_t>(std::time(nullptr));
}

std::string utf16le(const CString& text) {
    std::string bytes;
    bytes.reserve(text.view().size() * 2);
    // Each UTF-16 unit is written low byte first; for example 'A' (0x0041) becomes the bytes 0x41,
    // 0x00.
    for (const char16_t c : text.view()) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

void writeText(BackupOutputTarget& target, const CString& text) {
    const std::string bytes = utf16le(text);
    target.write(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
}

// "%H:%M:%S" of an elapsed time: the hours within a day, as a time span
// formats them.
CString spanText(int64_t seconds) {
    // Hours wrap at a day: 90061 seconds (25 h 1 min 1 s) prints as "01:01:01".
    if (seconds < 0) seconds = 0;
    return FormatString(u"%02d:%02d:%02d", static_cast<int>(seconds / 3600 % 24), static_cast<int>(seconds / 60 % 60),
                        static_cast<int>(seconds % 60));
}

CString count(int64_t value) {
    return CString(platform::texts::count(value));
}

CString translate(const char16_t* key) {
    return CLangDictionary::Translate(key);
}

void ignoreInRealtime(const CString& path, bool ignore) {
    if (RealtimeIgnoredPaths* monitor = realtimeIgnoredPaths()) {
        if (ignore)
            monitor->addIgnoredPath(Util::ToSystemPath(path));
        else
            monitor->removeIgnoredPath(Util::ToSystemPath(path));
    }
}

}  // namespace

void setReportClock(ReportClock clock) {
    std::lock_guard guard(clockLock);
    reportClock = std::move(clock);
}

// "&" is replaced first so that the entities added afterwards are not escaped again: "<" yields
// "&lt;", not "&amp;lt;".
CString escapeXml(const CString& text) {
    CString escaped = text;
    escaped.Replace(u"&", u"&amp;");
    escaped.Replace(u"<", u"&lt;");
    escaped.Replace(u">", u"&gt;");
    return escaped;
}

// errorLinesFile is declared before errorLines, so it already holds the temporary name when the
// target is built from it.
BackupReport::BackupReport()
    : errorLinesFile(Util::GetTempFileName(u"bvlog")),
      errorLines(std::make_unique<TempFileOutputTarget>(errorLinesFile, u"Temporary File")) {
    lastRunHadErrors.store(false);
}

BackupReport::~BackupReport() = default;

void BackupReport::markStart() {
    startTime = now();
}

void BackupReport::setTargetInfo(const CString& newTarget, const CString& newType) {
    target = newTarget;
    type = newType;
}

void BackupReport::setBackupSetText(const CString& text) {
    other = text;
}

void BackupReport::setItemCount(ULONGLONG count) {
    itemCount = count;
}

void BackupReport::setDiskCounts(int total, int used) {
    diskTotal = total;
    diskUsed = used;
    hasDiskInfo = true;
}

// Uncounted lines still appear in the report, but they neither raise the error count nor set
// lastRunHadErrors.
void BackupReport::addError(const CString& text, bool counted) {
    writeText(*errorLines, escapeXml(xmlSafeText(text)) + u"<br />\r\n");
    if (counted) {
        ++errorCount;
        lastRunHadErrors.store(true);
    }
}

// The red cell class is used only for a non-zero error count.
CString BackupReport::row(const char16_t* key, const CString& value, bool red) const {
    return u"<tr><td class='lft'>" + translate(key) +
           (red ? u":&nbsp;</td><td class='rht_red'>" : u":&nbsp;</td><td class='rht'>") + value + u"</td></tr>\r\n";
}

CString BackupReport::buildReportHead(int id, const CString& fatalErrorText, const CString& completed,
                                      const CString& timeUsed) {
    // U+FEFF passes through utf16le as the bytes FF FE, which marks the report as UTF-16LE.
    CString text = u"\uFEFF";
    text += kHeader;
    // The displayed number is id + 1, computed in 64 bits so that a maximal int id cannot
    // overflow.
    text += u"<p class='titl'>" + translate(u"MsgBackupLog") + u" " + int64ToString(int64_t{id} + 1) + u"</p>\r\n";
    text += u"<table cellSpacing='0' cellPadding='0' width='100%' border='1'>\r\n";
    // A fatal error adds one to the count shown below. write has already chosen the "Failed"
    // status from the text, so the bump only affects this table.
    if (!fatalErrorText.IsEmpty()) ++errorCount;
    if (hasDiskInfo) text += row(u"MsgLogBackupSet", escapeXml(xmlSafeText(other)), false);
    text += row(u"MsgLogCompletedTime", escapeXml(xmlSafeText(completed)), false);
    text += row(u"MsgLogTimeToComplete", escapeXml(timeUsed), false);
    // The run hands over what it stored: its failed entries are not in it.
    text += row(u"MsgLogFilesBackedUp", count(static_cast<int64_t>(itemCount)), false);
    text += row(u"MsgLogNumberOfErrors", count(errorCount), errorCount != 0);
    if (hasDiskInfo) {
        text += row(u"MsgDisksUsed", count(diskUsed), false);
        text += row(u"MsgTotal", count(diskTotal), false);
    }
    text += u"</table>\r\n";
    if (!fatalErrorText.IsEmpty())
        text +=
            u"<p class='err'>" + translate(u"MsgFatalError") + u": " + escapeXml(xmlSafeText(fatalErrorText)) + u"</p>";
    text += u"<p class='err'>";
    return text;
}

void BackupReport::write(const CString& fatalErrorText) {
    const int64_t finished = now();
    const CString completed = formatTime(CTime(static_cast<time_t>(finished)));
    const CString timeUsed = spanText(finished - startTime);

    // The log and the reports name the user's files: the folder is theirs
    // alone, also one an earlier version left open to others.
    if (!platform::folders::ensurePrivateDataFolder(kLogsFolderName))
        throw BackupOutputTarget::Exception(getLogsFolder(), GetLastError());
    HistoryLog log;
    log.open(getHistoryLogPath());
    const char16_t* statusKey = !fatalErrorText.IsEmpty() ? u"Failed"
                                : errorCount != 0         ? u"SucceededWithErrors"
                                                          : u"Succeeded";
    std::vector<int> dropped;
    // Oldest entries are trimmed until there is room, so the log holds at most kMaxEntries after
    // the append. Only non-negative ids are kept as reports to delete.
    while (log.entryCount() >= HistoryLog::kMaxEntries) {
        const int oldest = log.trimOldest();
        if (oldest >= 0) dropped.push_back(oldest);
    }
    const int id = log.append(startTime, target, translate(statusKey), type, other, timeUsed);
    log.save(getHistoryLogPath());
    log.release();
    // The reports of dropped entries go once the log no longer lists them.
    for (const int oldest : dropped)
        if (oldest != id) Util::File::Remove(getReportFileName(oldest), true);

    // The temporary file is closed before it is read back through FileInputSource.
    errorLines->close();
    const CString reportPath = getReportFileName(id);
    // In realtime mode the new report is hidden from the realtime monitor so that writing it does
    // not count as a change. The previous report is released unless it has the same id.
    if (realtimeModeActive()) {
        ignoreInRealtime(reportPath, true);
        const int previous = lastReportId.load();
        if (previous != id) ignoreInRealtime(getReportFileName(previous), false);
    }
    PrivateFileOutputTarget report(reportPath, true);
    writeText(report, buildReportHead(id, fatalErrorText, completed, timeUsed));
    FileInputSource lines(errorLinesFile, {});
    // An empty error file is not copied. copyFile must return 1, otherwise the report fails with
    // the last system error.
    if (lines.getSize() != 0 && copyFile(&lines, &report, nullptr, nullptr, nullptr, false, 0) != 1)
        throw BackupOutputTarget::Exception(reportPath, GetLastError());
    lines.close();
    writeText(report, u"</p></body></html>");
    report.close();
    // The id is published only after the report is complete, so an exception leaves lastReportId
    // at the previous report.
    lastReportId.store(id);
}
