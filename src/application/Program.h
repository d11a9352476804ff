#pragma once
// The program's main(): the crash handlers, the Qt application (a core one
// for the utility runs, which need no display), the UI services, then the
// application object's start-up and shut-down.
#include "MainWindow.h"

namespace application {

// The exit status of the run.
int runProgram(int argc, char** argv, const MainWindowFactory& makeMainWindow);

}  // namespace application
