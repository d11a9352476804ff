// The main window's look and pages: its layout and the fixed width, the
// hit test, the background its controls copy, texts in the user's language,
// which buttons each page shows, what a page switch drops, the trigger
// labels and the first housekeeping tick.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "application/IdleMainDialogServices.h"
#include "application/MainWindowFixture.h"
#include "application/mainwindow/MainDialog.h"
#include "application/program/PrivateMessages.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/messages/UiDispatcher.h"
#include "platform_gui/ui/HostWidget.h"
#include "platform_gui/ui/PaintDC.h"
#include "platform_gui/ui/QtUiDispatcher.h"
#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"
#include "shared/EasyException.h"
#include "shared/ProcessFlags.h"
#include "support/ManualTimerClock.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestEnvironment.h"
#include "support/TestSessionEnd.h"
#include "support/TestToolkitHost.h"
#include "xml/LangDictionary.h"

namespace {

using apptest::runMainWindow;
using dialogs::CMainDialog;
using PrettyUI::CDIB;

// Records each call the window makes to these services as a short name, in call order, so a test
// can compare the whole sequence; every other service comes from the idle double.
class PageServices : public apptest::IdleMainDialogServices {
public:
    void dropCachedStorageInfo() override {
        calls.push_back("drop storage info");
        // The call is recorded before the throw, so a failing drop still shows up in calls; the
        // exception's text is what the failing-switch test expects in its box.
        if (throwOnDrop) throw CEasyException(u"The storage is busy.", false);
    }
    void saveIconCache() override { calls.push_back("save icons"); }
    // Reloads as the restore page does: once per storage change.
    void refreshStoragePage() override {
        // Reports a reload only while the window has m_storageChanged set, then clears the flag,
        // so a second refresh with no new change reports "restore page kept"; with no main window
        // it reports kept and changes nothing.
        CMainDialog* dialog = dialogs::GetMainDialog();
        calls.push_back(dialog && dialog->m_storageChanged ? "reload restore page" : "restore page kept");
        if (dialog) dialog->m_storageChanged = false;
    }

    std::vector<std::string> calls;
    bool throwOnDrop = false;
};

// Members are built in declaration order: the temp tree first, so XDG_CONFIG_HOME can point inside
// it, then the environment, host, clock and session-end source. The manual clock only moves when a
// test advances it, which is how the housekeeping test reaches its deadline exactly.
class MainDialogDisplayTest : public apptest::QuietWindowFixture {
protected:
    // The window's status line, which the window creates with its pages once
    // that is built; until then the test gives it one.
    static void ensureProgressLine(CMainDialog& dialog) {
        // Returns at once if the status line already has a window, so a second call never creates
        // a second control with the same id.
        if (dialog.m_ProgressEachItem.GetSafeHwnd()) return;
        // An ASSERT here only leaves this helper when it fails; the calling test goes on with the
        // failure recorded.
        ASSERT_TRUE(dialog.m_ProgressEachItem.Create(nullptr, u"ProgressEachItem", WS_CHILD, CRect(0, 0, 200, 14),
                                                     &dialog, CMainDialog::IDC_STATIC_PROGRESS_EACH_ITEM));
    }

    // A child's rectangle in the window's client coordinates.
    static CRect placed(const CMainDialog& dialog, const CWnd& child) {
        CRect rect;
        // GetWindowRect gives screen coordinates; converting both corners to the window's client
        // space makes the result comparable with the sizes passed to LayoutControls.
        child.GetWindowRect(&rect);
        dialog.ScreenToClient(&rect);
        return rect;
    }

    static CSize clientSize(const CMainDialog& dialog) {
        CRect client;
        dialog.GetClientRect(&client);
        return client.Size();
    }

    static CString text(const CWnd& window) {
        CString result;
        window.GetWindowText(result);
        return result;
    }

    testsupport::TempTree home_;
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", (home_ / "config").string()};
    testsupport::ScopedEnv interactive{"BRIMVEL_NONINTERACTIVE", nullptr};
    testsupport::TestToolkitHost host;
    testsupport::ManualTimerClock clock;
    testsupport::TestSessionEndSource sessionEnd;
    PageServices services;
};

// Checks the button chain from the right at two heights: Start 10 pixels from the right edge,
// Delete 10 pixels left of Start, Add 10 pixels left of Delete, all on the row 32 pixels above the
// bottom. Help takes Start's place, and the wizard button sits 10 pixels from the left.
TEST_F(MainDialogDisplayTest, LaysOutTheButtonRowAndThePagesForTheClientSize) {
    CMainDialog dialog(nullptr, &services);
    runMainWindow(dialog, [&] {
        ensureProgressLine(dialog);
        const CDIB& header = *dialog.m_background.Image();
        // 408 is the window's minimum height, as the sizing tests show; 611 checks that every
        // control follows a taller client.
        for (const CSize size : {CSize(517, 408), CSize(517, 611)}) {
            SCOPED_TRACE(testing::Message() << size.cx << "x" << size.cy);
            dialog.LayoutControls(size.cx, size.cy);
            // For the 408 case the row's top is 408 - 32 = 376.
            const int row = size.cy - 32;
            const CRect start = placed(dialog, dialog.m_btnStart);
            const CRect remove = placed(dialog, dialog.m_btnDeleteItem);
            const CRect add = placed(dialog, dialog.m_btnAddItem);
            EXPECT_EQ(CPoint(size.cx - start.Width() - 10, row), start.TopLeft());
            EXPECT_EQ(CPoint(start.left - remove.Width() - 10, row), remove.TopLeft());
            EXPECT_EQ(CPoint(remove.left - add.Width() - 10, row), add.TopLeft());
            const CRect help = placed(dialog, dialog.m_btnHelp);
            EXPECT_EQ(CPoint(size.cx - help.Width() - 10, row), help.TopLeft());
            EXPECT_EQ(CPoint(10, row), placed(dialog, dialog.m_btnWizard).TopLeft());
            EXPECT_EQ(CPoint(13, size.cy - 37), placed(dialog, dialog.m_ProgressEachItem).TopLeft());
            // The tabs' top is chosen so the tab row ends 7 pixels below the header: top plus the
            // tab height equals the header height plus 7. They are the header's width less 10, so
            // with the 521-pixel header they span 5 to 516, and they end where the bottom picture
            // begins.
            const int top = header.GetHeight() - dialog.m_tabs.m_tabControl.GetTabHeight() + 7;
            EXPECT_EQ(CRect(5, top, 5 + header.GetWidth() - 10, size.cy - dialog.m_dibBottom.GetHeight()),
                      placed(dialog, dialog.m_tabs));
        }
        // The window itself: as wide as its header, 408 high, laid out so.
        CRect window;
        dialog.GetWindowRect(&window);
        EXPECT_EQ(CSize(header.GetWidth(), 408), window.Size());
        EXPECT_EQ(header.GetWidth(), dialog.GetFixedWindowWidth());
        EXPECT_GT(dialog.m_dibBottom.GetHeight(), 0);
    });
    // The fixed width can still be read after the window has closed, and it is the header's width,
    // 521.
    EXPECT_EQ(521, dialog.GetFixedWindowWidth());
}

// Each case drags one edge and expects the handler to rewrite the rectangle to a width of 517 and
// a height of at least 408. A left drag to 100..700 gets left = 700 - 517 = 183; a right drag gets
// right = 100 + 517 = 617. A top drag leaving 200 rows keeps its top and pushes the bottom to 400
// + 408 = 808.
TEST_F(MainDialogDisplayTest, SizingKeepsTheWidthAndTheMinimumHeight) {
    const struct {
        WPARAM edge;
        RECT dragged;
        RECT kept;
    } cases[] = {
        {WMSZ_LEFT, {100, 50, 700, 600}, {183, 50, 700, 600}},
        {WMSZ_TOPLEFT, {90, 40, 700, 600}, {183, 40, 700, 600}},
        {WMSZ_BOTTOMLEFT, {90, 50, 700, 300}, {183, 50, 700, 458}},
        {WMSZ_RIGHT, {100, 50, 300, 600}, {100, 50, 617, 600}},
        {WMSZ_BOTTOM, {100, 50, 617, 200}, {100, 50, 617, 458}},
        {WMSZ_TOP, {100, 400, 617, 600}, {100, 400, 617, 808}},
    };
    CMainDialog dialog(nullptr, &services);
    runMainWindow(dialog, [&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.edge);
            RECT rect = c.dragged;
            // WM_SIZING's lParam points at the proposed rectangle, which the handler edits in
            // place; TRUE reports that it did.
            EXPECT_EQ(TRUE, dialog.SendMessage(WM_SIZING, c.edge, reinterpret_cast<LPARAM>(&rect)));
            EXPECT_EQ(CRect(c.kept), CRect(rect));
        }
    });
}

// The bottom strip sizes the window: dragged up past the minimum, it stops
// at 408; the laid-out controls follow.
TEST_F(MainDialogDisplayTest, ABottomDragStopsAtTheMinimumHeight) {
    CMainDialog dialog(nullptr, &services);
    runMainWindow(dialog, [&] {
        QWidget* widget = platform::gui::windowWidget(dialog.GetSafeHwnd());
        ASSERT_NE(nullptr, widget);
        // Builds each mouse event with both the widget-local and the global position and delivers
        // it synchronously with sendEvent, so the window's rectangle can be read right after each
        // step.
        const auto send = [&](QEvent::Type type, QPoint screen, Qt::MouseButton button, Qt::MouseButtons buttons) {
            QMouseEvent event(type, QPointF(widget->mapFromGlobal(screen)), QPointF(screen), button, buttons,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &event);
        };
        CRect window;
        dialog.GetWindowRect(&window);
        // Between the wizard and the add button, in the bottom strip.
        const QPoint press(window.left + 180, window.bottom - 4);
        send(QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
        // The 30-pixel sideways move is ignored: only the bottom follows, 100 pixels down, with
        // left and right unchanged.
        send(QEvent::MouseMove, press + QPoint(-30, 100), Qt::NoButton, Qt::LeftButton);
        CRect grown;
        dialog.GetWindowRect(&grown);
        EXPECT_EQ(CRect(window.left, window.top, window.right, window.bottom + 100), grown);
        // The re-laid-out Start button again sits 32 pixels above the new bottom.
        EXPECT_EQ(grown.Height() - 32, placed(dialog, dialog.m_btnStart).top);
        // Moving 150 pixels above the press would leave the window 50 pixels shorter than at the
        // start; it stops at the minimum, so its rectangle returns to the 408-high starting one.
        send(QEvent::MouseMove, press + QPoint(0, -150), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, press + QPoint(0, -150), Qt::LeftButton, Qt::NoButton);
        CRect shrunk;
        dialog.GetWindowRect(&shrunk);
        EXPECT_EQ(window, shrunk);
    });
}

// The row decides the answer: down to height - 13 the client drags the window, from height - 12 to
// height - 3 it sizes the window from its bottom edge, and a point left of the client is outside.
// With a client 408 high, row 395 drags and row 396 sizes.
TEST_F(MainDialogDisplayTest, TheClientAreaDragsTheWindowAndItsBottomStripSizesIt) {
    CMainDialog dialog(nullptr, &services);
    runMainWindow(dialog, [&] {
        const int height = clientSize(dialog).cy;
        const struct {
            CPoint client;
            LRESULT hit;
        } cases[] = {
            {{180, 20}, HTCAPTION},
            {{180, height - 13}, HTCAPTION},
            {{180, height - 12}, HTBOTTOM},
            {{180, height - 3}, HTBOTTOM},
            {{-40, 20}, HTNOWHERE},
            // Outside the rounded shape, which leaves out the last two rows.
            {{180, height - 1}, HTNOWHERE},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.client.x << "," << c.client.y);
            CPoint screen = c.client;
            // WM_NCHITTEST takes screen coordinates in lParam, x in the low word and y in the high
            // word, so the client point is converted first.
            dialog.ClientToScreen(&screen);
            EXPECT_EQ(c.hit, dialog.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)));
        }
    });
}

// Each picture row holds its own number, so a copy shows where it came from.
void numberRows(CDIB& picture, int width, int height, DWORD first) {
    // The picture is stored bottom-up at 4 bytes a pixel, so visual row y lives at stored row
    // height - 1 - y; every pixel of that row holds first + y.
    ASSERT_TRUE(picture.Create(width, height));
    for (int y = 0; y < height; ++y) {
        const DWORD value = first + static_cast<DWORD>(y);
        BYTE* row = picture.GetBits() + static_cast<size_t>(height - 1 - y) * width * 4;
        for (int x = 0; x < width; ++x) std::memcpy(row + x * 4, &value, 4);
    }
}

// Reads the first pixel of the last stored row, which is the visual top row, and keeps its low 24
// bits; the row numbers used here fit in them.
DWORD topRow(const CDIB& picture) {
    DWORD value = 0;
    std::memcpy(&value, picture.GetBits() + static_cast<size_t>(picture.GetHeight() - 1) * picture.GetWidth() * 4, 4);
    return value & 0xFFFFFF;
}

// With a 100-row header, a 42-row bottom picture and a 500-high window, the bottom band starts at
// 500 - 42 = 458. A rectangle from 70 to 95 lies in the header and its copy starts at header row
// 70; one from 93 to 120 reaches past row 100 and is refused; one from 457 starts a row above the
// band and is refused; one from 468 starts 10 rows into the band, so its top row holds 0x2000 +
// 10.
TEST_F(MainDialogDisplayTest, ControlsCopyTheHeaderAndTheBottomBandButNotTheBody) {
    CDIB header, bottom;
    numberRows(header, 40, 100, 0x1000);
    numberRows(bottom, 40, 42, 0x2000);
    const int height = 500;
    const struct {
        const char* name;
        CRect rect;
        bool copied;
        DWORD top;
    } cases[] = {
        {"header band", {5, 70, 25, 95}, true, 0x1000 + 70},
        {"its last top", {5, 92, 25, 95}, true, 0x1000 + 92},
        {"body", {5, 93, 25, 120}, false, 0},
        {"above the band", {5, 457, 25, 470}, false, 0},
        {"bottom band", {5, 468, 25, 490}, true, 0x2000 + 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDIB target;
        EXPECT_EQ(c.copied, CMainDialog::CopyBackgroundFrom(&header, bottom, height, &target, c.rect));
        if (c.copied) {
            EXPECT_EQ(c.rect.Width(), target.GetWidth());
            EXPECT_EQ(c.top, topRow(target));
        }
    }
    CDIB target;
    // With no header picture nothing is copied, even for a rectangle at the very top.
    EXPECT_FALSE(CMainDialog::CopyBackgroundFrom(nullptr, bottom, height, &target, CRect(5, 0, 25, 10)));
}

// UWM_GET_BACKGROUND writes the window's background object through the pointer passed in lParam. A
// rectangle in the button row copies and one in the middle of the body does not; WM_CTLCOLORDLG
// answers with the window's own brush, and both wake-up messages answer 0.
TEST_F(MainDialogDisplayTest, TheWindowAnswersForItsBackgroundAndPaints) {
    CMainDialog dialog(nullptr, &services);
    runMainWindow(dialog, [&] {
        PrettyUI::Controls::IBackground* background = nullptr;
        dialog.SendMessage(PrettyUI::UWM_GET_BACKGROUND, 0, reinterpret_cast<LPARAM>(&background));
        ASSERT_EQ(static_cast<PrettyUI::Controls::IBackground*>(&dialog.m_background), background);
        CDIB copy;
        const int height = clientSize(dialog).cy;
        EXPECT_TRUE(background->CopyBackground(&copy, CRect(10, height - 32, 90, height - 8)));
        EXPECT_FALSE(background->CopyBackground(&copy, CRect(10, 200, 90, 230)));
        EXPECT_EQ(reinterpret_cast<LRESULT>(static_cast<HBRUSH>(dialog.m_bkBrush)),
                  dialog.SendMessage(WM_CTLCOLORDLG, 0, 0));
        EXPECT_EQ(0, dialog.SendMessage(dialogs::WM_WAKE_UP, 0, 0));
        EXPECT_EQ(0, dialog.SendMessage(dialogs::WM_WAKE_UP_OTHER, 0, 0));
    });
}

TEST_F(MainDialogDisplayTest, ALanguageChangeAppliesTheTextsAndTheirSizes) {
    CMainDialog dialog(nullptr, &services);
    runMainWindow(dialog, [&] {
        EXPECT_EQ(u"Brimvel", text(dialog));
        EXPECT_EQ(u"Back up now", text(dialog.m_btnStart));
        language(u"Deutsch");
        // Taken before the change, so the width comparison below shows that the button was
        // resized, not merely relabelled.
        const CRect before = placed(dialog, dialog.m_btnStart);
        dialog.OnLanguageChanged();
        EXPECT_EQ(u"Deutsch", CLangDictionary::Instance().GetLanguage());
        EXPECT_EQ(u"Jetzt sichern", text(dialog.m_btnStart));
        EXPECT_EQ(u"Assistent", text(dialog.m_btnWizard));
        LangMessage entry;
        ASSERT_TRUE(CLangDictionary::Instance().FindControlInfo(u"StartButton", entry));
        const CRect after = placed(dialog, dialog.m_btnStart);
        // The Start button takes the width and height of its own dictionary entry.
        EXPECT_EQ(CSize(entry.cx, entry.cy), after.Size());
        // Laid out again: still 10 pixels from the right edge.
        EXPECT_NE(before.Width(), after.Width());
        EXPECT_EQ(clientSize(dialog).cx - 10, after.right);

        // A key the dictionary lacks leaves the control as it is.
        dialog.ApplyControlText(dialog.m_btnHelp, u"NoSuchControl");
        EXPECT_EQ(u"Hilfe", text(dialog.m_btnHelp));

        // The same language again: the dictionary is not loaded anew (the
        // texts it holds stay English), yet every text is applied again.
        CLangDictionary::Instance().SetLanguage(u"English");
        CLangDictionary::Instance().LoadLanguage();
        language(u"English");
        // A marker text: seeing the English label again afterwards proves that OnLanguageChanged
        // set every text even though nothing was reloaded.
        dialog.m_btnStart.SetWindowText(u"changed");
        CLangDictionary::Instance().SetLanguage(u"Deutsch");
        language(u"Deutsch");
        dialog.OnLanguageChanged();
        EXPECT_EQ(u"Back up now", text(dialog.m_btnStart));
    });
    // Neither the change nor the unknown key showed a message box.
    EXPECT_TRUE(boxes.shown().empty());
}

// Pointing the current user at a profile that does not exist makes OnLanguageChanged fail; the
// failure shows one box with style 0 and a text, and the window closes with IDCANCEL and a close
// request. The user is set back right after the call so later settings reads see the test profile.
TEST_F(MainDialogDisplayTest, AFailingLanguageChangeIsShownAndClosesTheWindow) {
    CMainDialog dialog(nullptr, &services);
    // A zero-delay timer runs the script once DoModal's loop starts processing events.
    QTimer::singleShot(0, [&] {
        // No user profile to read the language from.
        settings::set<CString>(settings::keys::CurrentUser, u"nobody-here", settings::kCommonProfile);
        dialog.OnLanguageChanged();
        settings::set<CString>(settings::keys::CurrentUser, u"tester", settings::kCommonProfile);
    });
    QTimer guard;
    guard.setSingleShot(true);
    // If the window never closes, the guard ends it after 10 seconds with -2, which fails the
    // IDCANCEL check instead of leaving the test hanging.
    QObject::connect(&guard, &QTimer::timeout, [&dialog] { dialog.EndDialog(-2); });
    guard.start(10000);
    setInvisibleMode(true);
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_TRUE(dialog.IsCloseRequested());
    ASSERT_EQ(1u, boxes.shown().size());
    EXPECT_EQ(0u, boxes.shown().back().style);
    EXPECT_FALSE(boxes.shown().back().text.IsEmpty());
}

// Every language's buttons fit their texts and stay apart on the backup
// page. With BRIMVEL_SCREENSHOT_DIR set, the window is saved in four
// languages as main-window-<n>.png.
TEST_F(MainDialogDisplayTest, EveryLanguagesButtonsHoldTheirTextsSideBySide) {
    CMainDialog dialog(nullptr, &services);
    const char* folder = std::getenv("BRIMVEL_SCREENSHOT_DIR");
    runMainWindow(dialog, [&] {
        const std::vector<CString> names = CLangDictionary::Instance().GetLangNames();
        ASSERT_EQ(12u, names.size());
        for (const CString& name : names) {
            SCOPED_TRACE(name.toUtf8());
            language(name);
            dialog.OnLanguageChanged();
            // The bottom row from left to right; each button must end at least 10 pixels before
            // the next one begins.
            const CWnd* row[] = {&dialog.m_btnWizard, &dialog.m_btnAddItem, &dialog.m_btnDeleteItem,
                                 &dialog.m_btnStart};
            for (size_t i = 0; i + 1 < std::size(row); ++i)
                EXPECT_LE(placed(dialog, *row[i]).right + 10, placed(dialog, *row[i + 1]).left) << i;
            for (CWnd* button : {static_cast<CWnd*>(&dialog.m_btnStart), static_cast<CWnd*>(&dialog.m_btnDeleteItem),
                                 static_cast<CWnd*>(&dialog.m_btnAddItem), static_cast<CWnd*>(&dialog.m_btnHelp),
                                 static_cast<CWnd*>(&dialog.m_btnWizard)}) {
                // Measured with the dictionary's medium font selected into the button's own DC; 12
                // pixels are left for the button's padding.
                CClientDC dc(button);
                dc.SelectObject(CLangDictionary::Instance().GetMediumFont());
                const CSize extent = dc.GetTextExtent(text(*button));
                // The wizard button's text starts after its side image (25
                // pixels wide) and the image's margins.
                const int image = button == &dialog.m_btnWizard ? 34 : 0;
                EXPECT_LE(extent.cx + 12 + image, placed(dialog, *button).Width()) << text(*button).toUtf8();
            }
            // Without the screenshot folder only the sizes are checked.
            if (!folder) continue;
            const std::vector<std::pair<CString, const char*>> shots = {
                {u"English", "english"}, {u"Deutsch", "deutsch"}, {u"日本語", "japanese"}, {u"ภาษาไทย", "thai"}};
            for (const auto& [shown, file] : shots) {
                // Only the four listed languages are saved; the other eight produce no file.
                if (shown != name) continue;
                // Paints what is pending before the grab, so the image shows the current
                // language's texts.
                dialog.UpdateWindow();
                QWidget* widget = platform::gui::windowWidget(dialog.GetSafeHwnd());
                ASSERT_NE(nullptr, widget);
                std::filesystem::create_directories(folder);
                EXPECT_TRUE(widget->grab().toImage().save(QString::fromUtf8(folder) + "/main-window-" + file + ".png"));
            }
        }
    });
}

// Before each switch the status line is shown and the delete button disabled, so every case checks
// that the switch hides the status line, and page 0 that it enables delete again.
TEST_F(MainDialogDisplayTest, EachPageShowsItsButtons) {
    const struct {
        int page;
        bool start, add, remove, help, wizard;
    } cases[] = {
        {0, true, true, true, false, true},
        {1, true, false, true, false, false},
        {2, false, false, false, true, true},
        {3, false, false, false, true, false},
    };
    CMainDialog dialog(nullptr, &services);
    runMainWindow(dialog, [&] {
        ensureProgressLine(dialog);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.page);
            dialog.m_ProgressEachItem.ShowWindow(SW_SHOW);
            dialog.m_btnDeleteItem.EnableWindow(FALSE);
            dialog.m_tabs.SelectTab(c.page);
            EXPECT_EQ(c.page, dialog.m_currentPage);
            EXPECT_EQ(c.start, dialog.m_btnStart.IsWindowVisible() != FALSE);
            EXPECT_EQ(c.add, dialog.m_btnAddItem.IsWindowVisible() != FALSE);
            EXPECT_EQ(c.remove, dialog.m_btnDeleteItem.IsWindowVisible() != FALSE);
            EXPECT_EQ(c.help, dialog.m_btnHelp.IsWindowVisible() != FALSE);
            EXPECT_EQ(c.wizard, dialog.m_btnWizard.IsWindowVisible() != FALSE);
            EXPECT_FALSE(dialog.m_ProgressEachItem.IsWindowVisible());
            if (c.page == 0) {
                EXPECT_TRUE(dialog.m_btnDeleteItem.IsWindowEnabled());
            }
        }
    });
}

// Calls are cleared after the first visit to page 1. Leaving page 1 and then page 0 each drop the
// storage info and save icons; the return to page 1 drops nothing but reloads the restore page
// once, because m_storageChanged is set by then, and saves icons again.
TEST_F(MainDialogDisplayTest, OnlyASwitchAwayFromTheRestorePageMakesItReload) {
    CMainDialog dialog(nullptr, &services);
    runMainWindow(dialog, [&] {
        dialog.m_tabs.SelectTab(1);
        services.calls.clear();
        dialog.m_tabs.SelectTab(0);
        dialog.m_tabs.SelectTab(2);
        dialog.m_tabs.SelectTab(1);
        EXPECT_EQ((std::vector<std::string>{"drop storage info", "save icons", "drop storage info", "save icons",
                                            "reload restore page", "save icons"}),
                  services.calls);
        // Restore again: nothing dropped, nothing reloaded.
        services.calls.clear();
        // Selecting the page that is already shown: the reload cleared the flag, so the page is
        // kept.
        dialog.OnTabSelected(1);
        EXPECT_EQ((std::vector<std::string>{"restore page kept", "save icons"}), services.calls);
        EXPECT_FALSE(dialog.m_storageChanged);
    });
}

// Leaving page 0 drops the storage info, which throws here; the exception's text is shown in one
// box with style 0x101, and the switch to page 3 still holds.
TEST_F(MainDialogDisplayTest, AFailingSwitchIsShownAndKeepsTheNewPage) {
    CMainDialog dialog(nullptr, &services);
    runMainWindow(dialog, [&] {
        services.throwOnDrop = true;
        dialog.m_tabs.SelectTab(3);
        EXPECT_EQ(3, dialog.m_currentPage);
    });
    ASSERT_EQ(1u, boxes.shown().size());
    EXPECT_EQ(u"The storage is busy.", boxes.shown().back().text);
    EXPECT_EQ(0x101u, boxes.shown().back().style);
}

// Tabs locked and add, delete and wizard hidden as while a run is shown; EndOperationDisplay shows
// them again only on page 0, and on page 2 Start stays hidden as well.
TEST_F(MainDialogDisplayTest, TheEndOfARunShowsTheButtonsOfThePageOnly) {
    CMainDialog dialog(nullptr, &services);
    runMainWindow(dialog, [&] {
        for (const int page : {0, 2}) {
            SCOPED_TRACE(page);
            dialog.m_tabs.SelectTab(page);
            dialog.m_tabs.SetTabsLocked(true);
            dialog.m_btnAddItem.ShowWindow(SW_HIDE);
            dialog.m_btnDeleteItem.ShowWindow(SW_HIDE);
            // The running display hides the wizard button on every page.
            dialog.m_btnWizard.ShowWindow(SW_HIDE);
            dialog.EndOperationDisplay();
            EXPECT_EQ(page == 0, dialog.m_btnAddItem.IsWindowVisible() != FALSE);
            EXPECT_EQ(page == 0, dialog.m_btnDeleteItem.IsWindowVisible() != FALSE);
            EXPECT_EQ(page == 0, dialog.m_btnWizard.IsWindowVisible() != FALSE);
            if (page == 2) {
                EXPECT_FALSE(dialog.m_btnStart.IsWindowVisible());
            }
        }
    });
}

TEST_F(MainDialogDisplayTest, TriggerLabels) {
    const std::pair<int, CString> cases[] = {
        {0, u"Manual"}, {1, u"Scheduled"}, {2, u"Real-time"}, {3, u"Manual"}, {-1, u"Manual"}};
    // Triggers 0 to 2 each have their own label; 3 and -1 fall back to Manual.
    for (const auto& [trigger, label] : cases) EXPECT_EQ(label, CMainDialog::GetRunTriggerLabel(trigger)) << trigger;
}

// The tick comes 1000 ms after the start: at 999 the 300-pixel window is untouched, at 1000 it is
// raised to 408 and the texts are set again, which undoes the "changed" label. Later ticks, a hide
// and show, and a second window in the same process all leave a 300-pixel window as it is.
TEST_F(MainDialogDisplayTest, TheFirstHousekeepingTickFixesTheHeightOncePerProcess) {
    CMainDialog dialog(nullptr, &services);
    const auto height = [&dialog] {
        CRect window;
        dialog.GetWindowRect(&window);
        return window.Height();
    };
    runMainWindow(dialog, [&] {
        dialog.SetWindowPos(nullptr, 0, 0, 517, 300, SWP_NOMOVE | SWP_NOZORDER);
        dialog.m_btnStart.SetWindowText(u"changed");
        clock.advance(999);
        EXPECT_EQ(300, height());
        clock.advance(1);
        EXPECT_EQ(408, height());
        EXPECT_EQ(u"Back up now", text(dialog.m_btnStart));
        // Hidden and shown again, smaller: left as it is.
        dialog.SetWindowPos(nullptr, 0, 0, 517, 300, SWP_NOMOVE | SWP_NOZORDER);
        dialog.ShowWindow(SW_HIDE);
        dialog.ShowWindow(SW_SHOW);
        clock.advance(2000);
        EXPECT_EQ(300, height());
    });
    // Also for the next window of the process.
    CMainDialog next(nullptr, &services);
    runMainWindow(next, [&] {
        next.SetWindowPos(nullptr, 0, 0, 517, 300, SWP_NOMOVE | SWP_NOZORDER);
        clock.advance(1000);
        CRect window;
        next.GetWindowRect(&window);
        EXPECT_EQ(300, window.Height());
    });
}

TEST_F(MainDialogDisplayTest, MinimisingHidesTheWindow) {
    CMainDialog dialog(nullptr, &services);
    runMainWindow(dialog, [&] {
        dialog.ShowWindow(SW_MINIMIZE);
        EXPECT_FALSE(dialog.IsWindowVisible());
    });
}

}  // namespace
