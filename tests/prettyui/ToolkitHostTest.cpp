// What the toolkit learns of the application, with and without a host.
#include "prettyui/ToolkitHost.h"

#include <gtest/gtest.h>

#include "platform_gui/ui/CWnd.h"
#include "support/TestToolkitHost.h"

namespace {

using namespace PrettyUI;

// The answers given when no host is installed: no exit, no main window, the system hand cursor,
// and no item change monitor.
void expectNoApplication() {
    EXPECT_FALSE(isApplicationExitSignalled());
    EXPECT_EQ(applicationMainWindow(), nullptr);
    EXPECT_EQ(applicationHandCursor(), LoadCursor(nullptr, IDC_HAND));
    EXPECT_NE(applicationHandCursor(), nullptr);
    EXPECT_EQ(applicationItemChangeMonitor(), nullptr);
}

TEST(ToolkitHost, WithoutAHostThereIsNoApplication) {
    expectNoApplication();
}

TEST(ToolkitHost, TheInstalledHostAnswersEachQuestion) {
    CWnd mainWindow;
    ASSERT_TRUE(mainWindow.CreateEx(0, nullptr, u"main", WS_POPUP, CRect(0, 0, 20, 20), nullptr, 0));
    int monitorStandIn = 0;
    {
        // The host exists only in this block. The checks after the block show that its destruction
        // returns every answer to the default.
        testsupport::TestToolkitHost host;
        // With no cursor set on the host, the system hand cursor is still answered.
        EXPECT_EQ(applicationHandCursor(), LoadCursor(nullptr, IDC_HAND)) << "the application gives no cursor";

        host.exitSignalled = true;
        host.mainWnd = mainWindow.m_hWnd;
        host.hand = LoadCursor(nullptr, IDC_CROSS);
        // These checks only compare this pointer, never dereference it, so the address of a local
        // int serves.
        host.monitor = reinterpret_cast<RealtimeBackup::ItemChangeMonitor*>(&monitorStandIn);
        EXPECT_TRUE(isApplicationExitSignalled());
        EXPECT_EQ(applicationMainWindow(), mainWindow.m_hWnd);
        EXPECT_EQ(applicationHandCursor(), LoadCursor(nullptr, IDC_CROSS));
        EXPECT_EQ(applicationItemChangeMonitor(), host.monitor);

        // Answers are read from the host's fields on each call, so a later change shows at once.
        host.exitSignalled = false;
        EXPECT_FALSE(isApplicationExitSignalled());
    }
    SCOPED_TRACE("after the host is removed");
    expectNoApplication();
}

}  // namespace
