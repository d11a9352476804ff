// The splash window of the main window's start: on screen while the queue
// starts and the icons load, gone before the user's profile is logged on,
// never made in invisible mode, and gone when a step fails.
#include <gtest/gtest.h>

#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <vector>

#include "application/IdleMainDialogServices.h"
#include "application/MainWindowFixture.h"
#include "application/mainwindow/MainDialog.h"
#include "application/program/SplashDlg.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/messages/UiDispatcher.h"
#include "platform_gui/ui/QtUiDispatcher.h"
#include "platform_gui/ui/Window.h"
#include "settings/Settings.h"
#include "shared/ProcessFlags.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestEnvironment.h"
#include "support/TestToolkitHost.h"

namespace {

using dialogs::CMainDialog;

// Engine calls that do nothing, but for icons that may fail.
class QuietServices : public apptest::IdleMainDialogServices {
public:
    void loadIconCache() override {
        if (failIcons) throw std::runtime_error("no icons");
    }

    bool failIcons = false;
};

// Lets the test look around when a box comes up.
class WatchedBoxes : public testsupport::ScriptedMessageBoxService {
public:
    int show(const platform::MessageBoxRequest& request) override {
        if (onShow) onShow(request);
        return ScriptedMessageBoxService::show(request);
    }
    std::function<void(const platform::MessageBoxRequest&)> onShow;
};

// What a step saw of the splash.
struct Seen {
    int step;
    bool made;
    bool visible;
};

class SplashDlgTest : public apptest::MainWindowFixtureWith<WatchedBoxes> {
protected:
    // Runs the main window up to its end; notes the splash at each step and
    // the splash's window at step 7.
    std::vector<Seen> start() {
        CMainDialog dialog(nullptr, &services);
        std::vector<Seen> seen;
        dialog.setStepObserver([&](int step) {
            const bool made = dialog.m_splash != nullptr;
            seen.push_back({step, made, made && dialog.m_splash->IsWindowVisible()});
            if (step == 7 && made) splashWindow = dialog.m_splash->GetSafeHwnd();
            if (step == 8 && made) saveScreenshot(dialog.m_splash->GetSafeHwnd());
        });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&dialog] { dialog.EndDialog(-2); });
        guard.start(10000);
        QTimer::singleShot(0, [&dialog] {
            if (dialog.IsInitialized() && !dialogs::g_appClosing) dialog.EndDialog(IDOK);
        });
        dialog.DoModal();
        return seen;
    }

    // With BRIMVEL_SCREENSHOT_DIR set (scripts/screenshots) the splash is
    // saved as splash.png.
    static void saveScreenshot(HWND window) {
        const char* folder = std::getenv("BRIMVEL_SCREENSHOT_DIR");
        if (!folder) return;
        QWidget* widget = platform::gui::windowWidget(window);
        ASSERT_NE(nullptr, widget);
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(widget->grab().toImage().save(QString::fromUtf8(folder) + "/splash.png"));
    }

    static bool madeAt(const std::vector<Seen>& seen, int step) {
        for (const Seen& each : seen)
            if (each.step == step) return each.made && each.visible;
        return false;
    }

    static bool madeAnywhere(const std::vector<Seen>& seen) {
        for (const Seen& each : seen)
            if (each.made) return true;
        return false;
    }

    testsupport::TempTree home_;
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", (home_ / "config").string()};
    testsupport::ScopedEnv interactive{"BRIMVEL_NONINTERACTIVE", nullptr};
    testsupport::TestToolkitHost host;
    QuietServices services;
    HWND splashWindow = nullptr;
};

TEST_F(SplashDlgTest, ShownWhileTheQueueStartsAndTheIconsLoad) {
    const std::vector<Seen> seen = start();
    EXPECT_TRUE(madeAt(seen, 7));
    EXPECT_TRUE(madeAt(seen, 8));
    for (const Seen& each : seen)
        if (each.step < 7 || each.step > 8) {
            EXPECT_FALSE(each.made) << "step " << each.step;
        }
    // The window went with the object, its picture's size.
    EXPECT_FALSE(::IsWindow(splashWindow));
}

TEST_F(SplashDlgTest, HasThePicturesSize) {
    std::unique_ptr<dialogs::CSplashDlg> splash = dialogs::CSplashDlg::ShowCentred();
    ASSERT_NE(nullptr, splash);
    CRect place;
    splash->GetWindowRect(&place);
    EXPECT_EQ(400, place.Width());
    EXPECT_EQ(250, place.Height());
    EXPECT_TRUE(splash->IsWindowVisible());
}

TEST_F(SplashDlgTest, NeverMadeInInvisibleMode) {
    setInvisibleMode(true);
    EXPECT_FALSE(madeAnywhere(start()));
}

TEST_F(SplashDlgTest, GoesBeforeTheMessageOfAFailingStep) {
    services.failIcons = true;
    bool splashAtTheMessage = true;
    boxes.onShow = [&](const platform::MessageBoxRequest&) { splashAtTheMessage = ::IsWindow(splashWindow); };
    const std::vector<Seen> seen = start();
    EXPECT_TRUE(madeAt(seen, 8));
    ASSERT_EQ(1u, boxes.shown().size());
    EXPECT_FALSE(splashAtTheMessage);
    EXPECT_FALSE(::IsWindow(splashWindow));
}

}  // namespace
