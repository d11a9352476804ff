#pragma once
// The program's main(): the crash handlers, the Qt application (a core one
// for the utility runs, which need no display), the UI services, then the
// application object's start-up and shut-down.
#include "application/mainwindow/MainWindow.h"
#include "application/program/BrimvelApp.h"

namespace platform {
class DeviceMonitor;
}

namespace application {

// The fonts every window of a run with windows draws in: the dictionary's,
// over Tahoma and Arial's stand-in registered with Qt. False when a font file
// is missing and the texts fall back to other faces.
bool installProgramFonts();

// The exit status of the run. `devices`, when given, runs while the program
// shows windows (not in a utility run), and each volume event it reports
// reaches every top-level window as WM_DEVICECHANGE.
int runProgram(int argc, char** argv, const MainWindowFactory& makeMainWindow,
               platform::DeviceMonitor* devices = nullptr);

// The same run once Qt's application object exists: the UI services, the
// application's start-up and shut-down, the services removed again. Only a
// run that is its process's whole life (`wholeProcess`) leaves the instance
// events to the end of the process; the tests run it in their own process.
int runApplication(AppEnvironment environment, platform::DeviceMonitor* devices, bool wholeProcess);

}  // namespace application
