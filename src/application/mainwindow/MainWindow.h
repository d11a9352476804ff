#pragma once
// The main window as the application object runs it: built once the
// instance is ours, then run modally; its loop is the only loop of a normal
// run. The application takes it from a factory, so that the start-up can be
// run with a window of the caller's choice.
#include <functional>
#include <memory>

#include "platform/text/WinTypes.h"
#include "platform_gui/ui/Window.h"

namespace application {

class MainWindow {
public:
    virtual ~MainWindow() = default;
    // Runs the window until it closes.
    virtual INT_PTR DoModal() = 0;
    // Null before the window exists.
    virtual HWND GetSafeHwnd() const = 0;
};

using MainWindowFactory = std::function<std::unique_ptr<MainWindow>()>;

}  // namespace application
