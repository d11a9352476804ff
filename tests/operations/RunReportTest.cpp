// The run report and the history log: exact report bytes under a fixed clock,
// the log's entries, trimming and a damaged log.
#include <gtest/gtest.h>

#include <filesystem>

#include "StorageTestFixture.h"
#include "operations/BackupReport.h"
#include "operations/HistoryLog.h"
#include "operations/OperationQueue.h"
#include "operations/RealtimeIgnoredPaths.h"
#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"
#include "xml/XmlDocument.h"

namespace {

namespace fs = std::filesystem;
using optest::RecordingIgnoreList;
using optest::StorageTestFixture;

// Every run() resets the clock to this start, so each entry in the history log records exactly
// this start time.
constexpr int64_t kStart = 1700000000;  // 2023-11-14 22:13:20 UTC

std::string utf16le(const std::u16string& text) {
    std::string bytes;
    for (const char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// Pins the date format, the time zone and the report clock, and resets the report id, so a
// report's text and id depend only on what a test does.
class RunReport : public StorageTestFixture {
protected:
    void SetUp() override {
        StorageTestFixture::SetUp();
        // The "14/11/23 23:15:25" expected in FailedRunReportBytes depends on this format setting
        // together with the UTC zone below.
        settings::set<int>(settings::keys::DateTimeFormat, 1, settings::kCurrentUserProfile);
        // The clock reads the member now on each call, so a test moves time by assigning now;
        // TearDown removes the clock before the fixture goes, so nothing reads a destroyed object.
        setReportClock([this] { return now; });
        lastReportId.store(0);
    }
    void TearDown() override {
        setReportClock(nullptr);
        StorageTestFixture::TearDown();
    }

    // Writes one run of the given length and answers its id.
    int run(int64_t seconds, const CString& fatal = {}, int errors = 0) {
        // Start and end both come from kStart, so the time taken is exactly the given number of
        // seconds.
        now = kStart;
        BackupReport report;
        report.setTargetInfo(u"/media/usb", u"Backup");
        report.markStart();
        // Any non-zero count of these errors turns the log status into "Completed with errors", as
        // HistoryEntriesByAttributeName checks.
        for (int i = 0; i < errors; ++i) report.addError(u"item: failed", true);
        now = kStart + seconds;
        report.write(fatal);
        // write() stores the new report's id in lastReportId, which is read back here.
        return lastReportId.load();
    }

    // Reads the seven attributes by name; per DOM getAttribute, an absent attribute comes back as
    // an empty string, so a missing one compares as "".
    static std::map<CString, CString> attributesOf(const xercesc::DOMElement* element) {
        std::map<CString, CString> values;
        for (const char16_t* name : {u"startTime", u"id", u"target", u"status", u"type", u"other", u"timeUsed"})
            values[name] = CString(element->getAttribute(name));
        return values;
    }

    int64_t now = kStart;
    testsupport::ScopedTimeZone utc{"UTC"};
};

// The item count handed over is what the run stored: the errors are told
// beside it, not taken off it.
TEST_F(RunReport, FailedRunReportBytes) {
    BackupReport report;
    now = kStart;
    report.markStart();
    report.setTargetInfo(u"/media/usb", u"Backup");
    report.setBackupSetText(u"Set <1> & more");
    report.setItemCount(5);
    report.setDiskCounts(3, 2);
    report.addError(u"/home/a<b>.txt: access denied", true);
    report.addError(u"note & remark", false);
    // 3725 s is 1 h 2 min 5 s, shown as "01:02:05"; 22:13:20 plus that gives the "23:15:25"
    // completion time.
    now = kStart + 3725;
    // A non-empty fatal text goes into the stop paragraph with its markup escaped and makes the
    // log status "Failed".
    report.write(u"disk <full> & gone");
    EXPECT_TRUE(lastRunHadErrors.load());

    const std::u16string expected =
        u"\uFEFF<html><head><style>\r\n"
        u"td.lft{color:navy;text-align:right;font-family:verdana;font-size:8pt;width:60%}\r\n"
        u"td.rht{text-align:center;font-family:verdana;font-size:8pt}\r\n"
        u"td.rht_red{text-align:center;font-family:verdana;font-size:8pt;color:red}\r\n"
        u"p.titl{font-family:verdana;font-weight:bold;font-size:9pt}\r\n"
        u"p.err{font-family:verdana;font-size:8pt}\r\n"
        u"</style></head><body bgColor='#f0f0f0'>\r\n"
        u"<p class='titl'>Backup report 1</p>\r\n"
        u"<table cellSpacing='0' cellPadding='0' width='100%' border='1'>\r\n"
        u"<tr><td class='lft'>Backup set:&nbsp;</td><td class='rht'>Set &lt;1&gt; &amp; more</td></tr>\r\n"
        u"<tr><td class='lft'>Completed at:&nbsp;</td><td class='rht'>14/11/23 23:15:25</td></tr>\r\n"
        u"<tr><td class='lft'>Time taken:&nbsp;</td><td class='rht'>01:02:05</td></tr>\r\n"
        u"<tr><td class='lft'>Items backed up:&nbsp;</td><td class='rht'>5</td></tr>\r\n"
        u"<tr><td class='lft'>Errors:&nbsp;</td><td class='rht_red'>2</td></tr>\r\n"
        u"<tr><td class='lft'>Discs used:&nbsp;</td><td class='rht'>2</td></tr>\r\n"
        u"<tr><td class='lft'>Discs in total:&nbsp;</td><td class='rht'>3</td></tr>\r\n"
        u"</table>\r\n"
        u"<p class='err'>The backup stopped because of an error: disk &lt;full&gt; &amp; gone</p>"
        u"<p class='err'>/home/a&lt;b&gt;.txt: access denied<br />\r\nnote &amp; remark<br />\r\n"
        u"</p></body></html>";
    // The first report after SetUp resets the counter gets id 0, so its file is the one
    // getReportFileName(0) names.
    EXPECT_EQ(lastReportId.load(), 0);
    // The report is UTF-16LE text that starts with a byte order mark, so it is compared byte for
    // byte against the encoded expectation.
    EXPECT_EQ(fileBytes(getReportFileName(0)), utf16le(expected));

    HistoryLog log;
    ASSERT_TRUE(log.open(getHistoryLogPath()));
    int id = -1;
    int64_t start = 0;
    CString target, status, type, other, timeUsed;
    // Each readNext fills the fields from the next entry; the second call returns false because
    // this run wrote only one.
    ASSERT_TRUE(log.readNext(id, start, target, status, type, other, timeUsed));
    EXPECT_EQ(start, kStart);
    EXPECT_EQ(status, u"Failed");
    // The log keeps the backup set text unescaped, unlike the report.
    EXPECT_EQ(other, u"Set <1> & more");
    EXPECT_FALSE(log.readNext(id, start, target, status, type, other, timeUsed));
}

TEST_F(RunReport, CleanRunHasAPlainErrorCellAndAnEmptyErrorParagraph) {
    // With no backup set text the "Backup set" row is left out, but the error paragraph is still
    // written, empty.
    run(59);
    const std::string bytes = fileBytes(getReportFileName(0));
    EXPECT_NE(bytes.find(utf16le(u"Errors:&nbsp;</td><td class='rht'>0</td>")), std::string::npos);
    EXPECT_EQ(bytes.find(utf16le(u"Backup set")), std::string::npos);
    EXPECT_EQ(bytes.substr(bytes.size() - utf16le(u"<p class='err'></p></body></html>").size()),
              utf16le(u"<p class='err'></p></body></html>"));
    EXPECT_FALSE(lastRunHadErrors.load());
}

TEST_F(RunReport, HistoryEntriesByAttributeName) {
    run(59);
    // 3600*25+61 is 25 h 1 min 1 s, yet timeUsed reads "01:01:01": hours beyond a day are not
    // shown.
    run(3600 * 25 + 61, {}, 2);
    const xml::DocumentPtr document = xml::parseFile(getHistoryLogPath());
    std::vector<std::map<CString, CString>> entries;
    // Only element children are counted, so whitespace or comment nodes under the root do not
    // become entries.
    for (xercesc::DOMNode* node = document->getDocumentElement()->getFirstChild(); node; node = node->getNextSibling())
        if (node->getNodeType() == xercesc::DOMNode::ELEMENT_NODE)
            entries.push_back(attributesOf(static_cast<xercesc::DOMElement*>(node)));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], (std::map<CString, CString>{{u"startTime", u"1700000000"},
                                                      {u"id", u"0"},
                                                      {u"target", u"/media/usb"},
                                                      {u"status", u"Succeeded"},
                                                      {u"type", u"Backup"},
                                                      {u"other", u""},
                                                      {u"timeUsed", u"00:00:59"}}));
    EXPECT_EQ(entries[1][u"id"], u"1");
    EXPECT_EQ(entries[1][u"status"], u"Completed with errors");
    EXPECT_EQ(entries[1][u"timeUsed"], u"01:01:01");
}

TEST_F(RunReport, LogKeepsTheLast120AndDeletesTheDroppedReport) {
    fs::create_directories(getLogsFolder().toUtf8());
    // This log is full at 120 entries with ids 10 to 129, so one more run has to drop the oldest
    // one.
    std::string log = "<logs><!-- kept by hand -->";
    for (int id = 0; id < 120; ++id)
        log += "<backup startTime=\"" + std::to_string(5000000000LL + id) + "\" id=\"" + std::to_string(id + 10) +
               "\" target=\"t\" status=\"s\" type=\"b\" other=\"\" timeUsed=\"00:00:01\"/>";
    log += "</logs>";
    tree.write("data/brimvel/Logs/general.xml", log);
    tree.write("data/brimvel/Logs/log10.html", "old");
    tree.write("data/brimvel/Logs/log11.html", "kept");

    // The new id is one past the highest in the log (129 + 1); adding it drops id 10 together with
    // its report, and log11.html stays.
    EXPECT_EQ(run(1), 130);
    EXPECT_FALSE(fs::exists(getReportFileName(10).toUtf8()));
    EXPECT_TRUE(fs::exists(getReportFileName(11).toUtf8()));
    HistoryLog reread;
    ASSERT_TRUE(reread.open(getHistoryLogPath()));
    EXPECT_EQ(reread.entryCount(), 120);
    int id = 0;
    int64_t start = 0;
    CString target, status, type, other, timeUsed;
    ASSERT_TRUE(reread.readNext(id, start, target, status, type, other, timeUsed));
    EXPECT_EQ(id, 11);
    // The oldest entry left is now id 11, whose start time is the second one written above.
    EXPECT_EQ(start, 5000000001LL);
}

TEST_F(RunReport, DamagedLogIsReplaced) {
    // One text is cut off and the other has a different root; each time the run starts a fresh
    // log.
    for (const char* damaged : {"<logs><backup id=", "<other/>"}) {
        SCOPED_TRACE(damaged);
        tree.write("data/brimvel/Logs/general.xml", damaged);
        // The id is 0 in both passes, so it comes from the replaced log rather than from anything
        // carried over from the earlier pass.
        EXPECT_EQ(run(1), 0);
        HistoryLog log;
        ASSERT_TRUE(log.open(getHistoryLogPath()));
        EXPECT_EQ(log.entryCount(), 1);
    }
}

TEST_F(RunReport, RealtimeMonitorIgnoresTheHistoryFiles) {
    RecordingIgnoreList monitor;
    setRealtimeIgnoredPaths(&monitor);
    // Only in realtime mode does writing a report touch the ignore list recorded by the monitor.
    settings::set<settings::backupmode>(settings::keys::BackupMode, settings::BACKUP_REALTIME,
                                        settings::kCurrentUserProfile);
    run(1);
    run(1);
    // Detached so that later tests never reach this local monitor.
    setRealtimeIgnoredPaths(nullptr);
    // Each run adds the log and its own report with "+"; the second run then removes the first
    // run's report with "-".
    EXPECT_EQ(monitor.calls(),
              (std::vector<CString>{u"+" + getHistoryLogPath(), u"+" + getReportFileName(0), u"+" + getHistoryLogPath(),
                                    u"+" + getReportFileName(1), u"-" + getReportFileName(0)}));
}

TEST_F(RunReport, UnencodableNamesShowAsReplacementCharacters) {
    BackupReport report;
    // A lone low surrogate cannot be encoded, so both the log and the report show U+FFFD in its
    // place.
    report.setTargetInfo(CString(std::u16string(u"/media/\xDC80x")), u"Backup");
    report.markStart();
    report.addError(CString(std::u16string(u"/home/\xDCFF: failed")), true);
    report.write({});
    HistoryLog log;
    ASSERT_TRUE(log.open(getHistoryLogPath()));
    int id = 0;
    int64_t start = 0;
    CString target, status, type, other, timeUsed;
    ASSERT_TRUE(log.readNext(id, start, target, status, type, other, timeUsed));
    EXPECT_EQ(target, CString(std::u16string(u"/media/\uFFFDx")));
    EXPECT_NE(fileBytes(getReportFileName(id)).find(utf16le(u"/home/\uFFFD: failed")), std::string::npos);
}

}  // namespace
