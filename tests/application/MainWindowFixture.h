#pragma once
// What every test of the main window stands on: the UI dispatcher, scripted
// message boxes, running settings with the user "tester" loaded, and the
// process flags a window leaves set put back afterwards.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <vector>

#include "application/mainwindow/MainDialog.h"
#include "operations/OperationQueue.h"
#include "operations/OperationType.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/messages/UiDispatcher.h"
#include "platform_gui/ui/QtUiDispatcher.h"
#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"
#include "shared/ProcessFlags.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestToolkitHost.h"
#include "xml/LangDictionary.h"

namespace apptest {

// `Boxes` is the message-box service the test watches.
template <class Boxes>
class MainWindowFixtureWith : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setUiDispatcher(&dispatcher);
        platform::setMessageBoxService(&boxes);
        bool created = false;
        ASSERT_TRUE(settings::initialize(created));
        ASSERT_TRUE(settings::loadUserProfile(u"tester", true));
    }
    void TearDown() override {
        // A run the test left behind must not show its error in the next test.
        while (!::popOperationError().IsEmpty()) {
        }
        settings::shutdown();
        dialogs::g_appClosing.clearForNextRun();
        setInvisibleMode(false);
        platform::setMessageBoxService(nullptr);
        platform::setUiDispatcher(nullptr);
    }

    platform::gui::QtUiDispatcher dispatcher;
    Boxes boxes;
};

using MainWindowFixture = MainWindowFixtureWith<testsupport::ScriptedMessageBoxService>;

// A window whose target checks do nothing (a share that never changes),
// shown in English; the dictionary is English again afterwards.
class QuietWindowFixture : public MainWindowFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(MainWindowFixture::SetUp());
        settings::set<settings::backup_target_type>(settings::keys::BackupTargetType, settings::TARGET_NETWORK_SHARE,
                                                    settings::kCurrentUserProfile);
        language(u"English");
        dialogs::CMainDialog::ForgetFirstTickForNextRun();
    }
    void TearDown() override {
        MainWindowFixture::TearDown();
        CLangDictionary::Instance().SetLanguage(u"English");
        CLangDictionary::Instance().LoadLanguage();
    }

    static void language(const CString& name) {
        settings::set<CString>(settings::keys::CurrentLanguage, name, settings::kCurrentUserProfile);
    }
};

// Runs the window with `script` inside its loop, then ends it; a window still
// running after `bound` ends with -2, which fails the test.
inline void runMainWindow(dialogs::CMainDialog& dialog, const std::function<void()>& script,
                          std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&dialog] { dialog.EndDialog(-2); });
    guard.start(bound);
    QTimer::singleShot(0, [&dialog, script] {
        script();
        dialog.EndDialog(IDOK);
    });
    EXPECT_EQ(IDOK, dialog.DoModal());
}

// The same, with the window known to the toolkit `host` while it runs.
inline void runHostedMainWindow(dialogs::CMainDialog& dialog, testsupport::TestToolkitHost& host,
                                const std::function<void()>& script,
                                std::chrono::milliseconds bound = std::chrono::seconds(90)) {
    host.mainWnd = nullptr;
    runMainWindow(
        dialog,
        [&] {
            host.mainWnd = dialog.GetSafeHwnd();
            script();
        },
        bound);
    host.mainWnd = nullptr;
}

// Pumps the UI thread's events until `done`, at most 60 s; whether it is.
inline bool pumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Runs `start` and pumps until a run of `type` has reached the window.
inline void finish(dialogs::CMainDialog& dialog, int type, const std::function<void()>& start) {
    dialog.m_lastOperationType = -1;
    start();
    EXPECT_TRUE(pumpUntil([&] { return dialog.m_lastOperationType == type; })) << "type " << type;
}

// A scheduled backup of `items` from the backup page: nothing asked.
inline void backUp(dialogs::CMainDialog& dialog, const std::vector<CString>& items) {
    dialog.m_tabs.SelectTab(0);
    dialog.m_runTrigger = 1;
    finish(dialog, OperationBackup, [&] { EXPECT_TRUE(dialog.RunOperation(items, true, CString())); });
}

}  // namespace apptest
