#include <sys/auxv.h>
#include <unistd.h>

#include "application/mainwindow/MainDialog.h"
#include "application/program/Program.h"
#include "platform/devices/DeviceMonitor.h"

namespace {

// Qt refuses a setuid start but not one with file capabilities, and would
// load plugins from the folders the caller's environment names
// (QT_PLUGIN_PATH and the like) into the raised process. The kernel marks
// every such start (capabilities, setuid, setgid) with AT_SECURE. Run from
// .preinit_array, before any library's initialisers and so long before Qt.
void refuseRaisedPrivileges(int, char**, char**) {
    if (getauxval(AT_SECURE) == 0) return;
    static constexpr char kMessage[] =
        "brimvel: the program must not run with raised privileges (file capabilities, setuid or setgid); "
        "it does not start\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    _exit(1);
}

[[gnu::used, gnu::section(".preinit_array")]] void (*const refuseAtStart)(int, char**, char**) = refuseRaisedPrivileges;

}  // namespace

int main(int argc, char** argv) {
    // Drives plugged in or removed while the program runs.
    platform::DeviceMonitor devices;
    return application::runProgram(argc, argv, dialogs::makeMainDialog, &devices);
}
