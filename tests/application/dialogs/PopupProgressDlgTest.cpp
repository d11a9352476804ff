// The popup progress window under a main window double: one window however
// often it is shown, the main window disabled while it is up, the bar and
// the item line, and Cancel running the main window's start/cancel command
// once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <set>

#include "application/ModalRun.h"
#include "application/dialogs/PopupProgressDlg.h"
#include "application/mainwindow/MainDialog.h"
#include "platform_gui/gdi/DictionaryFonts.h"
#include "platform_gui/ui/HostWidget.h"
#include "shared/SpecialFolders.h"
#include "support/TestToolkitHost.h"
#include "xml/LangDictionary.h"

namespace {

using dialogs::CMainDialog;
using dialogs::CPopupProgressDlg;

// The main window as far as the popup sees it: its window, and a count of
// the start/cancel command.
class MainWindowDouble : public CMainDialog {
public:
    ~MainWindowDouble() override {
        if (m_hWnd) DestroyWindow();
    }
    int starts = 0;

protected:
    BOOL OnInitDialog() override { return CDialog::OnInitDialog(); }
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (message == WM_COMMAND && LOWORD(wParam) == IDC_START && HIWORD(wParam) == BN_CLICKED) {
            ++starts;
            *result = 0;
            return TRUE;
        }
        return CDialog::OnWndMsg(message, wParam, lParam, result);
    }
};

class PopupProbe : public CPopupProgressDlg {
public:
    using CPopupProgressDlg::GetTitle;
    using CPopupProgressDlg::m_progress;
    using CPopupProgressDlg::m_text;
};

int popupsOnScreen() {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* host = dynamic_cast<platform::gui::HostWidget*>(widget);
        if (host && widget->isVisible() && ::GetDlgItem(host->window(), CPopupProgressDlg::IDC_PROGRESS)) ++count;
    }
    return count;
}

class PopupProgressDlg : public ::testing::Test {
protected:
    PopupProgressDlg() { platform::gui::installDictionaryFonts(); }
    void SetUp() override { ASSERT_TRUE(main_.Create(CMainDialog::IDD)); }

    testsupport::TestToolkitHost host_;
    MainWindowDouble main_;
};

TEST_F(PopupProgressDlg, TheMainWindowInstallsItsOwnPopup) {
    EXPECT_EQ(dialogs::installedPopupProgress(), &main_.m_popupProgress);
}

TEST_F(PopupProgressDlg, ShownTwiceItIsOneWindowAndTheMainWindowIsDisabledUntilHidden) {
    PopupProbe popup;
    popup.ShowPopup();
    const HWND first = popup.m_hWnd;
    popup.ShowPopup();
    EXPECT_EQ(popup.m_hWnd, first);
    EXPECT_TRUE(popup.IsShown());
    EXPECT_EQ(popupsOnScreen(), 1);
    EXPECT_TRUE(::IsWindowVisible(first));
    EXPECT_FALSE(main_.IsWindowEnabled());
    EXPECT_EQ(popup.GetTitle(), CLangDictionary::Translate(u"BackupInProgressText"));

    popup.HidePopup();
    EXPECT_FALSE(popup.IsShown());
    EXPECT_EQ(popup.m_hWnd, nullptr);
    EXPECT_EQ(popupsOnScreen(), 0);
    EXPECT_TRUE(main_.IsWindowEnabled());

    // Shown again after hiding: a new window.
    popup.ShowPopup();
    EXPECT_EQ(popupsOnScreen(), 1);
    popup.HidePopup();
    EXPECT_TRUE(main_.IsWindowEnabled());
}

TEST_F(PopupProgressDlg, HidingWhatWasNeverShownLeavesTheMainWindowAsItIs) {
    PopupProbe popup;
    main_.EnableWindow(FALSE);
    popup.HidePopup();
    EXPECT_FALSE(main_.IsWindowEnabled());
    EXPECT_FALSE(popup.IsShown());
}

TEST_F(PopupProgressDlg, ProgressShowsThePercentAndTheItem) {
    PopupProbe popup;
    popup.SetProgress(1, 2, u"not shown");
    EXPECT_EQ(popup.m_hWnd, nullptr);
    popup.ShowPopup();
    const struct {
        std::uint64_t done;
        std::uint64_t total;
        int percent;
    } cases[] = {{3, 0, 0}, {0, 0, 0}, {5ULL << 30, 10ULL << 30, 50}, {1, 3, 33}, {12, 10, 100}};
    // Each its own item: an item's bar never runs back within a run.
    char16_t item = u'0';
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.done << " of " << c.total);
        popup.SetProgress(c.done, c.total, CString(u"/home/me/report-") + ++item + u".odt");
        EXPECT_EQ(popup.m_progress.GetPos(), c.percent);
    }
    popup.SetProgress(1, 2, u"/home/me/report.odt");
    CString line;
    popup.m_text.GetWindowText(line);
    EXPECT_EQ(line, CLangDictionary::Translate(u"BackupTab") + u": /home/me/report.odt");
    // A row of the documents folder names its file as the disk has it.
    popup.SetProgress(1, 2, u"%USERPROFILE%/report.odt");
    popup.m_text.GetWindowText(line);
    EXPECT_EQ(line, CLangDictionary::Translate(u"BackupTab") + u": " + getMyDocumentsPath() + u"/report.odt");
    popup.HidePopup();
}

// An item counted anew from less within a run, after a skipped entry or
// for the check of what was stored, keeps its bar where it was; another
// item, and the same item in the next run, have bars of their own.
TEST_F(PopupProgressDlg, WithinARunAnItemsBarNeverRunsBack) {
    PopupProbe popup;
    popup.ShowPopup();
    const struct {
        const char16_t* item;
        std::uint64_t done;
        int percent;
    } steps[] = {{u"%USERPROFILE%", 82, 82}, {u"%USERPROFILE%", 0, 82}, {u"%USERPROFILE%", 90, 90},
                 {u"/home/me/work", 10, 10}, {u"%USERPROFILE%", 40, 90}};
    for (const auto& step : steps) {
        popup.SetProgress(step.done, 100, step.item);
        EXPECT_EQ(popup.m_progress.GetPos(), step.percent) << CString(step.item).toUtf8() << " " << step.done;
    }
    popup.HidePopup();
    popup.ShowPopup();
    popup.SetProgress(5, 100, u"%USERPROFILE%");
    EXPECT_EQ(popup.m_progress.GetPos(), 5);
    popup.HidePopup();
}

// A run the user did not start by hand is no fault: the popup's picture
// shows none of the orange of a warning, yet a picture is there.
TEST_F(PopupProgressDlg, ThePictureIsNoWarning) {
    PopupProbe popup;
    popup.ShowPopup();
    popup.UpdateWindow();
    const HDC dc = ::GetWindowDC(popup);
    int orange = 0;
    std::set<COLORREF> colours;
    for (int y = 95; y < 95 + 56; ++y) {
        for (int x = 15; x < 15 + 56; ++x) {
            const COLORREF c = ::GetPixel(dc, x, y);
            colours.insert(c);
            if (GetRValue(c) > GetBValue(c) + 80 && GetGValue(c) > GetBValue(c) + 30) ++orange;
        }
    }
    ::ReleaseDC(popup, dc);
    EXPECT_EQ(orange, 0);
    EXPECT_GT(colours.size(), 10u) << "no picture drawn";
    popup.HidePopup();
}

TEST_F(PopupProgressDlg, CancelRunsTheMainWindowsStartCommandOnceAndKeepsThePopup) {
    PopupProbe popup;
    popup.ShowPopup();
    apptest::press(popup, IDCANCEL);
    EXPECT_EQ(main_.starts, 1);
    EXPECT_TRUE(popup.IsShown());
    EXPECT_TRUE(::IsWindowVisible(popup.m_hWnd));
    EXPECT_FALSE(popup.IsWindowEnabled());
    popup.HidePopup();
    EXPECT_EQ(main_.starts, 1);
    EXPECT_TRUE(main_.IsWindowEnabled());
}

}  // namespace
