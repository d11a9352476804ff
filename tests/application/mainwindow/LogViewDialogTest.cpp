// The log page: the runs of the history log, newest first, read again each
// time the page is shown, dated in the user's format; sorting by a header
// click; the red mark of failed runs; the backup set column; the shading of
// its rows; columns as wide as their texts; opening a run's report from any
// column; an empty page without a log.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>
#include <filesystem>

#include "application/mainwindow/LogViewDialog.h"
#include "operations/HistoryLog.h"
#include "platform/messages/MessageBoxService.h"
#include "platform_gui/gdi/DictionaryFonts.h"
#include "platform_gui/ui/PaintDC.h"
#include "platform_gui/ui/Window.h"
#include "prettyui/GdiObjectSelector.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "support/RealInput.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestEnvironment.h"
#include "support/TestToolkitHost.h"
#include "xml/LangDictionary.h"

namespace {

namespace fs = std::filesystem;
using dialogs::CLogViewDialog;

// Records each report path instead of opening it, so a test can see which report a double-click
// chose.
class LogPageProbe : public CLogViewDialog {
public:
    std::vector<CString> opened;

protected:
    void OpenReport(const CString& path) override { opened.push_back(path); }
};

// One run for record(); the mode and the duration are fixed there.
struct LoggedRun {
    int64_t start;
    const char16_t* target;
    const char16_t* status;
    const char16_t* other;
};

// Logs and config go into a temporary tree, and the time zone is UTC, so a stored time always
// shows as the same text. The page gets its usual size of 503 by 300, which the width test
// measures against.
class LogViewDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::gui::installDictionaryFonts();
        platform::setMessageBoxService(&boxes);
        bool created = false;
        ASSERT_TRUE(settings::initialize(created));
        ASSERT_TRUE(settings::loadUserProfile(u"tester", true));
        ASSERT_TRUE(parent.CreateEx(0, nullptr, u"", WS_POPUP | WS_VISIBLE, CRect(100, 100, 620, 420), nullptr, 0));
        ASSERT_TRUE(page.Create(CLogViewDialog::IDD, &parent));
        page.MoveWindow(0, 0, 503, 300, TRUE);
    }
    void TearDown() override {
        page.DestroyWindow();
        parent.DestroyWindow();
        settings::shutdown();
        platform::setMessageBoxService(nullptr);
    }

    static void record(std::initializer_list<LoggedRun> runs) {
        HistoryLog log;
        log.open(getHistoryLogPath());
        for (const LoggedRun& run : runs)
            log.append(run.start, run.target, run.status, u"Backup", run.other, u"00:01:05");
        log.save(getHistoryLogPath());
    }
    void show() { page.ShowWindow(SW_SHOW); }
    void hide() { page.ShowWindow(SW_HIDE); }
    std::vector<CString> column(int n) const {
        std::vector<CString> texts;
        for (int row = 0; row < page.m_LogList.GetItemCount(); ++row)
            texts.push_back(page.m_LogList.GetItemText(row, n));
        return texts;
    }
    // A press and release 10 by 5 pixels inside the header item counts as a click on that column.
    void clickHeader(int column) {
        CHeaderCtrl* header = page.m_LogList.GetHeaderCtrl();
        ASSERT_NE(nullptr, header);
        CRect box;
        ASSERT_TRUE(header->GetItemRect(column, &box));
        const LPARAM at = MAKELPARAM(box.left + 10, box.top + 5);
        header->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
        header->SendMessage(WM_LBUTTONUP, 0, at);
    }
    // The sort mark's image index on the column: 1 while the newest run is on top, 0 once the
    // order is oldest first.
    int markImage(int column) const {
        LVCOLUMNW description;
        description.mask = LVCF_IMAGE;
        page.m_LogList.GetColumn(column, &description);
        return description.iImage;
    }

    testsupport::TempTree tree;
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", (tree / "config").string()};
    testsupport::ScopedEnv data_{"XDG_DATA_HOME", (tree / "data").string()};
    testsupport::ScopedTimeZone utc{"UTC"};
    testsupport::ScriptedMessageBoxService boxes;
    testsupport::TestToolkitHost host;
    CWnd parent;
    LogPageProbe page;
};

TEST_F(LogViewDialogTest, EachShowingReadsTheLogAgainWithTheNewestRunOnTop) {
    record({{1700000000, u"HDD", u"Succeeded", u"1"}, {1700086400, u"HDD", u"Succeeded", u"1"}});
    show();
    EXPECT_EQ((std::vector<CString>{u"11/15/23 22:13:20", u"11/14/23 22:13:20"}), column(0));
    hide();
    // Hiding the page empties the list, so the next showing must read the log again.
    EXPECT_EQ(0, page.m_LogList.GetItemCount());
    record({{1700172800, u"FTP", u"Failed", u"1"}});
    show();
    EXPECT_EQ((std::vector<CString>{u"11/16/23 22:13:20", u"11/15/23 22:13:20", u"11/14/23 22:13:20"}), column(0));
    EXPECT_EQ(u"FTP", page.m_LogList.GetItemText(0, 1));
}

TEST_F(LogViewDialogTest, TheDateHeaderSortsOldestFirstThenNewestFirstAgain) {
    record({{1700086400, u"HDD", u"Succeeded", u"1"},
            {1700000000, u"HDD", u"Succeeded", u"1"},
            {1700172800, u"HDD", u"Succeeded", u"1"}});
    show();
    EXPECT_EQ(1, markImage(0));
    clickHeader(0);
    EXPECT_EQ((std::vector<CString>{u"11/14/23 22:13:20", u"11/15/23 22:13:20", u"11/16/23 22:13:20"}), column(0));
    EXPECT_EQ(0, markImage(0));
    clickHeader(0);
    EXPECT_EQ((std::vector<CString>{u"11/16/23 22:13:20", u"11/15/23 22:13:20", u"11/14/23 22:13:20"}), column(0));
    EXPECT_EQ(1, markImage(0));
    // Another column starts ascending, ordinally.
    clickHeader(1);
    EXPECT_EQ(1, ::GetWindowLongPtrW(page.m_LogList, GWLP_USERDATA));
}

// Rows are shown newest first. Row 0 has "cd/dvd" in lower case, so its set column reads n/a. Row
// 1's failure word is in lower case, so it is not red. Only row 2, with the exact translated word
// on a CD/DVD run, is red and shows its set number, 3.
TEST_F(LogViewDialogTest, OnlyTheExactTranslatedFailureIsRedAndOnlyDiscsHaveASetNumber) {
    const CString failed = CLangDictionary::Translate(u"Failed");
    CString lower = failed;
    lower.MakeLower();
    ASSERT_NE(failed, lower);
    record({{1700000000, u"CD/DVD", failed, u"3"},
            {1700000100, u"HDD", lower, u"5"},
            {1700000200, u"cd/dvd", u"Succeeded", u"7"}});
    show();
    EXPECT_EQ((std::vector<CString>{u"n/a", u"n/a", u"3"}), column(4));
    const int red[] = {0, 0, LVIS_GLOW};
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(static_cast<UINT>(red[row]), page.m_LogList.GetItemState(row, LVIS_GLOW)) << row;
}

// The grey depends on whether the row is even or odd and on its height y out of 100. In these
// cases even rows are held between 199 and 230, and odd rows between 237 and 255.
TEST_F(LogViewDialogTest, RowsAreShadedByTheirHeightInTheList) {
    const struct {
        int row;
        int y;
        int grey;
    } cases[] = {
        {0, 0, 199},    // top, even: 194 clamped up
        {1, 0, 237},    // top, odd: 204 clamped up
        {2, 80, 230},   // lower middle, even: 238 clamped down
        {3, 80, 248},   // lower middle, odd
        {4, 40, 216},   // upper middle, even
        {6, 100, 230},  // bottom, even: 250 clamped down
        {7, 100, 255},  // bottom, odd: 260 clamped down
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RGB(c.grey, c.grey, c.grey), CLogViewDialog::CLogList::RowColor(c.row, c.y, 100))
            << c.row << " at " << c.y;
    }
}

TEST_F(LogViewDialogTest, ADoubleClickOpensTheRunsReport) {
    record({{1700000000, u"HDD", u"Succeeded", u"1"}, {1700086400, u"HDD", u"Succeeded", u"1"}});
    show();
    NMITEMACTIVATE click;
    click.hdr = NMHDR{page.m_LogList.GetSafeHwnd(), CLogViewDialog::IDC_LOG_LIST, NM_DBLCLK};
    click.iItem = 1;
    page.SendMessage(WM_NOTIFY, CLogViewDialog::IDC_LOG_LIST, reinterpret_cast<LPARAM>(&click));
    // Row 1 is the older run, and it opens report 0: reports are numbered in log order, oldest
    // first.
    EXPECT_EQ((std::vector<CString>{getReportFileName(0)}), page.opened);
}

// As the mouse gives it: the row opens wherever it is hit.
TEST_F(LogViewDialogTest, ADoubleClickOnAnyColumnOfARowOpensItsReport) {
    record({{1700000000, u"HDD", u"Succeeded", u"1"}, {1700086400, u"HDD", u"Succeeded", u"1"}});
    show();
    for (int column = 0; column < CLogViewDialog::kColumnCount; ++column) {
        SCOPED_TRACE(column);
        page.opened.clear();
        CRect cell;
        // The cell's centre is double-clicked with real mouse input, as a user would.
        ASSERT_TRUE(page.m_LogList.GetSubItemRect(1, column, LVIR_BOUNDS, cell));
        // The first column's bounds are the whole row's.
        CRect next;
        if (column == 0 && page.m_LogList.GetSubItemRect(1, 1, LVIR_BOUNDS, next)) cell.right = next.left;
        testsupport::input::doubleClick(page.m_LogList.GetSafeHwnd(),
                                        POINT{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2});
        EXPECT_EQ((std::vector<CString>{getReportFileName(0)}), page.opened);
    }
}

// The date column follows the format the user chose on the language page.
TEST_F(LogViewDialogTest, DatesAreWrittenInTheUsersDateFormat) {
    record({{1700000000, u"HDD", u"Succeeded", u"1"}});
    const struct {
        int format;
        const char16_t* date;
    } cases[] = {
        {0, u"11/14/23 22:13:20"},
        {1, u"14/11/23 22:13:20"},
        {2, u"23/11/14 22:13:20"},
        {3, u"11/14/23 22:13:20"},
    };
    for (const auto& c : cases) {
        // Set before show, because each showing reads the log again and formats the dates then.
        // Formats 0 and 3 give the same text.
        settings::set<int>(settings::keys::DateTimeFormat, c.format, settings::kCurrentUserProfile);
        show();
        EXPECT_EQ(std::vector<CString>{c.date}, column(0)) << c.format;
        hide();
    }
}

// The log keeps the words of the language its runs had; the page shows the
// device kind, the result and the mode in the language chosen now.
TEST_F(LogViewDialogTest, TheLoggedDeviceResultAndModeAreShownInTheChosenLanguage) {
    HistoryLog log;
    log.open(getHistoryLogPath());
    log.append(1700000000, u"Hard disk", u"Succeeded", u"Manual", u"1", u"00:01:05");
    log.append(1700000100, u"CD/DVD", u"Failed", u"Scheduled", u"4", u"00:01:05");
    log.append(1700000200, u"ハード ディスク", u"成功", u"手動", u"1", u"00:01:05");
    log.append(1700000300, u"Somewhere", u"Whatever", u"Backup", u"1", u"00:01:05");
    log.save(getHistoryLogPath());
    log.release();
    CLangDictionary::Instance().SetLanguage(u"Deutsch");
    CLangDictionary::Instance().LoadLanguage();
    show();
    // Copied out while German is loaded; English is restored before the checks run.
    const std::vector<std::vector<CString>> shown{column(1), column(2), column(3), column(4)};
    // Row 2 is the run logged as CD/DVD and Failed.
    const UINT secondRowRed = page.m_LogList.GetItemState(2, LVIS_GLOW);
    hide();
    CLangDictionary::Instance().SetLanguage(u"English");
    CLangDictionary::Instance().LoadLanguage();
    // Newest first; a text of no language stays as the log has it.
    EXPECT_EQ((std::vector<CString>{u"Somewhere", u"Festplatte", u"CD/DVD", u"Festplatte"}), shown[0]);
    EXPECT_EQ((std::vector<CString>{u"Whatever", u"Erfolgreich", u"Fehlgeschlagen", u"Erfolgreich"}), shown[1]);
    EXPECT_EQ((std::vector<CString>{u"Backup", u"Manuell", u"Geplant", u"Manuell"}), shown[2]);
    EXPECT_EQ((std::vector<CString>{u"n/a", u"n/a", u"4", u"n/a"}), shown[3]);
    EXPECT_EQ(static_cast<UINT>(LVIS_GLOW), secondRowRed);
}

// At the page's usual size every title and every cell is shown whole, in
// every language, and the columns fill the list.
TEST_F(LogViewDialogTest, EachColumnIsAsWideAsItsTextsAtThePagesSize) {
    const CString failed = CLangDictionary::Translate(u"Failed");
    record({{1700000000, u"HDD", u"SucceededWithErrors", u"1"},
            {1700086400, u"CD/DVD", u"Succeeded", u"12"},
            {1700172800, u"FTP", failed, u"1"}});
    // Its destructor restores English even when an ASSERT ends the test early inside the loop.
    struct Language {
        ~Language() {
            CLangDictionary::Instance().SetLanguage(u"English");
            CLangDictionary::Instance().LoadLanguage();
        }
    } english;
    for (int language = 0; language < CLangDictionary::Instance().GetLangsCount(); ++language) {
        const CString name = CLangDictionary::Instance().GetLangName(language);
        SCOPED_TRACE(name.toUtf8());
        CLangDictionary::Instance().SetLanguage(name);
        CLangDictionary::Instance().LoadLanguage();
        // Column titles are set in the new language before showing, so the widths are computed
        // from them.
        page.UpdateColumnTexts();
        show();
        CClientDC dc(&page.m_LogList);
        PrettyUI::Helpers::CGdiObjectSelector selector(&dc);
        // Texts are measured with the dictionary's medium font. A title needs 27 pixels to spare
        // and a cell 10.
        selector.SelectFont(CLangDictionary::Instance().GetMediumFont());
        int total = 0;
        for (int n = 0; n < CLogViewDialog::kColumnCount; ++n) {
            const int width = page.m_LogList.GetColumnWidth(n);
            total += width;
            LVCOLUMNW title;
            char16_t text[256] = {};
            title.mask = LVCF_TEXT;
            title.pszText = reinterpret_cast<LPWSTR>(text);
            title.cchTextMax = 256;
            ASSERT_TRUE(page.m_LogList.GetColumn(n, &title));
            EXPECT_LE(dc.GetTextExtent(CString(text)).cx + 27, width) << n;
            for (const CString& cell : column(n)) EXPECT_LE(dc.GetTextExtent(cell).cx + 10, width) << cell.toUtf8();
        }
        CRect client;
        page.m_LogList.GetClientRect(&client);
        // The columns together may fall short of the list's client width by at most one pixel per
        // column.
        EXPECT_LE(client.Width() - CLogViewDialog::kColumnCount, total);
        hide();
    }
}

TEST_F(LogViewDialogTest, WithoutALogThePageIsEmpty) {
    show();
    EXPECT_EQ(0, page.m_LogList.GetItemCount());
}

// With BRIMVEL_SCREENSHOT_DIR set the page with its rows is saved as
// log-page.png.
TEST_F(LogViewDialogTest, ShowsItsRows) {
    const CString failed = CLangDictionary::Translate(u"Failed");
    record({{1700000000, u"HDD", u"Succeeded", u"1"},
            {1700086400, u"CD/DVD", u"Succeeded", u"2"},
            {1700172800, u"FTP", failed, u"1"},
            {1700259200, u"HDD", u"Succeeded", u"1"}});
    show();
    page.UpdateWindow();
    // All four runs are shown, the failed one included.
    EXPECT_EQ(4, page.m_LogList.GetItemCount());
    if (const char* folder = std::getenv("BRIMVEL_SCREENSHOT_DIR")) {
        QWidget* widget = platform::gui::windowWidget(parent.GetSafeHwnd());
        ASSERT_NE(nullptr, widget);
        fs::create_directories(folder);
        EXPECT_TRUE(widget->grab().toImage().save(QString::fromUtf8(folder) + "/log-page.png"));
    }
}

}  // namespace
