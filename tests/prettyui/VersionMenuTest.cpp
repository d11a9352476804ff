// The version menu: the times of an item that the real backup stored three
// times on a folder target, shown oldest first under a title, what each
// choice returns, an item never stored, the UI kept running during the
// query, and how the items are measured and drawn.
#include "prettyui/VersionMenu.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <future>
#include <functional>

#include "ControlHosts.h"
#include "devices/DeviceFactory.h"
#include "devices/DeviceServices.h"
#include "filesystem/FileSystemItems.h"
#include "operations/BackupOperation.h"
#include "operations/OperationQueue.h"
#include "operations/StorageInfoOperation.h"
#include "operations/StorageServices.h"
#include "platform/messages/UiDispatcher.h"
#include "platform/time/FileTime.h"
#include "platform_gui/ui/QtUiDispatcher.h"
#include "platform_gui/ui/SystemMetrics.h"
#include "settings/ModesSupport.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsFixture.h"
#include "support/TestToolkitHost.h"
#include "xml/LangDictionary.h"

namespace {

using PrettyUI::CVersionMenu;
using PrettyUI::VersionChoice;
namespace keys = settings::keys;

ULONGLONG ticks(const FILETIME& time) {
    return platform::fileTimeToTicks(time);
}

// The main window: it hands the menu's measuring and drawing on, recording
// the items drawn whole, and runs `onShown` once the menu is on screen.
class MainWindow : public CWnd {
public:
    MainWindow() { EXPECT_TRUE(CreateEx(0, nullptr, u"main", WS_POPUP, CRect(0, 0, 200, 100), nullptr, 0)); }

    std::vector<int> drawn;
    std::function<void()> onShown;

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (message == WM_DRAWITEM) {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item->CtlType == ODT_MENU && (item->itemAction & ODA_DRAWENTIRE)) {
                drawn.push_back(static_cast<int>(item->itemID));
                if (onShown) QTimer::singleShot(0, std::exchange(onShown, nullptr));
            }
        }
        return CWnd::OnWndMsg(message, wParam, lParam, result);
    }
};

// Keys pressed while the menu runs.
std::function<void()> pressing(std::vector<int> keys) {
    return [keys] {
        for (const int key : keys) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(QApplication::instance(), &press);
        }
    };
}

// Runs on the worker until a task it posted to the UI thread has run there,
// at most 10 s.
class WaitForUiOperation : public AbstractOperation {
public:
    explicit WaitForUiOperation(std::atomic<bool>& ran) : AbstractOperation({}, u"", 0), ran_(ran) {}
    void execute() override {
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> ran = done->get_future();
        platform::uiDispatcher()->post([this, done] {
            ran_ = platform::uiDispatcher()->isUiThread();
            done->set_value();
        });
        ran.wait_for(std::chrono::seconds(10));
    }
    int getOperationType() override { return 9; }

private:
    std::atomic<bool>& ran_;
};

// Settings of a user whose target is a folder of the test, and the main
// window the toolkit host gives.
class VersionSettings : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        addUser(u"alice");
        using namespace settings;
        // A share path without a share user is a plain folder target.
        set<backup_target_type>(keys::BackupTargetType, TARGET_NETWORK_SHARE, kCurrentUserProfile);
        tree.write("target/.keep");
        set<CString>(keys::UncBackupPath, tree.at("target"), kCurrentUserProfile);
        set<CString>(keys::UncUserName, u"", kCurrentUserProfile);
        host.mainWnd = main;
    }

    testsupport::TestToolkitHost host;
    MainWindow main;
};

// The real backup and versions query on the operation worker, the UI
// pumped by the program's dispatcher while it waits.
class VersionMenuConcurrency : public VersionSettings {
protected:
    void SetUp() override {
        VersionSettings::SetUp();
        tree.write("system/config.ini", "[Modes support]\nIncremental=2\nDifferential=1\n");
        settings::loadModesSupport();
        using namespace settings;
        set<e_version_control_type>(keys::VersionControlType, VERSION_CONTROL_INCREMENTAL, kCurrentUserProfile);
        set<int>(keys::IncrementalMaxVersions, 10, kCurrentUserProfile);
        registerFileSystemItems();
        installDeviceServices();
        platform::setUiDispatcher(&dispatcher);
        startOperationThread();
    }
    void TearDown() override {
        stopOperationThread();
        platform::setUiDispatcher(nullptr);
        StorageInfoOperation::DropCached();
        setStorageServices(nullptr);
        VersionSettings::TearDown();
    }

    // Stores the file's present content with the real backup; answers the
    // run's time, which its stored version carries.
    ULONGLONG backUp(const std::string& content) {
        tree.write("src/report.txt", content);
        const timespec times[2] = {{++clock, 0}, {clock, 0}};
        EXPECT_EQ(0, utimensat(AT_FDCWD, (tree / "src/report.txt").c_str(), times, 0));
        BackupOperation run(CreateTargetDevice(), GetStorageUserName(), {tree.at("src/report.txt")}, false, false,
                            u"", u"", nullptr);
        run.waitBeforeRetry = [](DWORD) {};
        run.execute();
        return run.getCreated();
    }

    VersionChoice choose(const CString& path, std::vector<int> keys) {
        main.drawn.clear();
        main.onShown = pressing(std::move(keys));
        VersionChoice choice;
        choice.found = true;
        const bool found = PrettyUI::ChooseVersionFromMenu(choice, path, nullptr);
        EXPECT_EQ(found, choice.found);
        return choice;
    }

    platform::gui::QtUiDispatcher dispatcher;
    time_t clock = 1600000000;
};

TEST_F(VersionMenuConcurrency, ShowsTheStoredTimesOldestFirstAndReturnsTheChosenOne) {
    std::vector<ULONGLONG> runs;
    for (const char* content : {"first", "second run", "third and last"}) runs.push_back(backUp(content));
    const CString path = tree.at("src/report.txt");
    struct Case {
        const char* name;
        std::vector<int> keys;  // Down from nothing reaches the title
        bool found;
        ULONGLONG time;
    };
    const Case cases[] = {
        {"third version", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, true, runs[2]},
        {"first version", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, true, runs[0]},
        {"title", {Qt::Key_Down, Qt::Key_Return}, false, 0},
        {"dismissed", {Qt::Key_Escape}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VersionChoice choice = choose(path, c.keys);
        EXPECT_EQ(main.drawn, (std::vector<int>{-1, 1, 2, 3})) << "the title, then three times";
        EXPECT_EQ(choice.found, c.found);
        EXPECT_EQ(ticks(choice.time), c.time);
    }
}

TEST_F(VersionMenuConcurrency, AnItemNeverStoredShowsTheTitleAlone) {
    backUp("something stored");
    const VersionChoice choice = choose(tree.at("src/never.txt"), {Qt::Key_Down, Qt::Key_Return});
    EXPECT_EQ(main.drawn, std::vector<int>{-1});
    EXPECT_FALSE(choice.found);
}

TEST_F(VersionMenuConcurrency, WithoutAMainWindowNothingIsShownOrChosen) {
    backUp("stored");
    host.mainWnd = nullptr;
    const VersionChoice choice = choose(tree.at("src/report.txt"), {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
    EXPECT_TRUE(main.drawn.empty());
    EXPECT_FALSE(choice.found);
}

TEST_F(VersionMenuConcurrency, TheUiRunsPostedWorkWhileTheQueryWaits) {
    backUp("stored");
    std::atomic<bool> ranOnUi{false};
    // Ahead of the query, an operation that cannot end before the UI thread
    // ran its task.
    queueOperation(new WaitForUiOperation(ranOnUi));
    const VersionChoice choice = choose(tree.at("src/report.txt"), {Qt::Key_Escape});
    EXPECT_TRUE(ranOnUi.load());
    EXPECT_EQ(main.drawn, (std::vector<int>{-1, 1}));
    EXPECT_FALSE(choice.found);
}

// Measuring and drawing without a storage: three fixed times.
class VersionMenuItems : public VersionSettings {
protected:
    const backup::VersionTimes times{platform::fileTimeFromTimeT(1700000000), platform::fileTimeFromTimeT(1600000000),
                                     platform::fileTimeFromTimeT(1650000000)};
};

TEST_F(VersionMenuItems, ItemsTakeTheSizeOfTheirPaddedTimeAndTheTitleThatOfTheFirstWithRoomInItsFrame) {
    CVersionMenu menu(times);
    ASSERT_TRUE(menu.Build());
    CClientDC dc(&main);
    // The menu draws its items in the menu font.
    ::SelectObject(dc.GetSafeHdc(), ::GetStockObject(DEFAULT_GUI_FONT));
    for (const UINT id : {CVersionMenu::kTitleId, 1u, 2u, 3u}) {
        SCOPED_TRACE(static_cast<int>(id));
        MEASUREITEMSTRUCT item{};
        item.CtlType = ODT_MENU;
        item.itemID = id;
        menu.MeasureItem(&item);
        FILETIME time{};
        ASSERT_TRUE(menu.GetTime(id == CVersionMenu::kTitleId ? 1 : id, time));
        const CSize size = dc.GetTextExtent(u"+" + formatFileTime(time) + u"+");
        EXPECT_EQ(item.itemWidth, static_cast<UINT>(size.cx));
        // The title's frame keeps two pixels clear above and below its text.
        EXPECT_EQ(item.itemHeight, static_cast<UINT>(size.cy) + (id == CVersionMenu::kTitleId ? 4 : 0));
    }
    FILETIME oldest{};
    ASSERT_TRUE(menu.GetTime(1, oldest));
    EXPECT_EQ(platform::timeTFromFileTime(oldest), 1600000000);
    FILETIME none{};
    EXPECT_FALSE(menu.GetTime(4, none));
    EXPECT_FALSE(menu.GetTime(0, none));
}

TEST_F(VersionMenuItems, DrawsVersionsWhiteOrGreyWhenSelectedAndTheTitleOnTheCaptionColour) {
    CVersionMenu menu(times);
    ASSERT_TRUE(menu.Build());
    CBitmap bitmap;
    CClientDC screen(nullptr);
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&screen, 200, 20));
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(&screen));
    CBitmap* previous = dc.SelectObject(&bitmap);
    const COLORREF before = RGB(1, 2, 3);
    struct Case {
        const char* name;
        UINT id, action, state;
        COLORREF corner;  // at (1, 1)
        COLORREF frame;   // at (0, 10)
        bool text;
    };
    const COLORREF caption = GetSysColor(COLOR_ACTIVECAPTION);
    const Case cases[] = {
        {"whole", 2, ODA_DRAWENTIRE, 0, RGB(255, 255, 255), RGB(255, 255, 255), true},
        {"whole, selected", 2, ODA_DRAWENTIRE, ODS_SELECTED, RGB(0xC8, 0xC8, 0xC8), RGB(0xC8, 0xC8, 0xC8), true},
        {"selected", 2, ODA_SELECT, ODS_SELECTED, RGB(0xC8, 0xC8, 0xC8), RGB(0xC8, 0xC8, 0xC8), true},
        {"deselected", 2, ODA_SELECT, 0, RGB(255, 255, 255), RGB(255, 255, 255), true},
        {"focus only: the text alone", 2, ODA_FOCUS, ODS_SELECTED, before, before, true},
        {"title", CVersionMenu::kTitleId, ODA_DRAWENTIRE, 0, caption, RGB(255, 255, 255), true},
        {"title, selected", CVersionMenu::kTitleId, ODA_SELECT, ODS_SELECTED, before, before, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dc.FillSolidRect(0, 0, 200, 20, before);
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_MENU;
        item.itemID = c.id;
        item.itemAction = c.action;
        item.itemState = c.state;
        item.hDC = dc;
        item.rcItem = CRect(0, 0, 200, 20);
        menu.DrawItem(&item);
        EXPECT_EQ(dc.GetPixel(1, 1), c.corner);
        EXPECT_EQ(dc.GetPixel(0, 10), c.frame);
        // Centred text: ink in the middle.
        bool inked = false;
        for (int x = 60; x < 140; ++x) {
            for (int y = 2; y < 18; ++y) inked = inked || dc.GetPixel(x, y) != c.corner;
        }
        EXPECT_EQ(inked, c.text);
    }
    dc.SelectObject(previous);
}

}  // namespace
