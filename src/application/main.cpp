#include "MainDialog.h"
#include "Program.h"
#include "platform/DeviceMonitor.h"

int main(int argc, char** argv) {
    // Drives plugged in or removed while the program runs.
    platform::DeviceMonitor devices;
    return application::runProgram(argc, argv, dialogs::makeMainDialog, &devices);
}
