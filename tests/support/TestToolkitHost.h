#pragma once
// The application's side of the toolkit for tests: each answer is a field the
// test sets. Installed for its lifetime.
#include "prettyui/ToolkitHost.h"

namespace testsupport {

class TestToolkitHost : public PrettyUI::ToolkitHost {
public:
    TestToolkitHost() { PrettyUI::setToolkitHost(this); }
    ~TestToolkitHost() override { PrettyUI::setToolkitHost(nullptr); }
    TestToolkitHost(const TestToolkitHost&) = delete;
    TestToolkitHost& operator=(const TestToolkitHost&) = delete;

    bool isExitSignalled() const override { return exitSignalled; }
    HWND mainWindow() const override { return mainWnd; }
    HCURSOR handCursor() const override { return hand; }
    RealtimeBackup::ItemChangeMonitor* itemChangeMonitor() const override { return monitor; }

    bool exitSignalled = false;
    HWND mainWnd = nullptr;
    HCURSOR hand = nullptr;
    RealtimeBackup::ItemChangeMonitor* monitor = nullptr;
};

}  // namespace testsupport
