// Stands in for the program in the installer-assist tests; it is built as
// "brimvel" so that it is found by its process name. "brimvel exit <fd>"
// holds the exit event and ends once the event is set; "brimvel ignore <fd>"
// holds it and goes on. Both write one byte to <fd> once the event exists.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/process/Event.h"

int main(int argc, char** argv) {
    if (argc != 3) return 64;
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, u"BrimvelCloseInvisibleSignal");
    if (!event) return 3;
    const int ready = std::atoi(argv[2]);
    if (write(ready, "r", 1) != 1) return 4;
    close(ready);
    // Both waits are bounded, so a failed test leaves nothing behind for long.
    if (std::strcmp(argv[1], "exit") == 0) return WaitForSingleObject(event, 30'000) == WAIT_OBJECT_0 ? 0 : 1;
    std::this_thread::sleep_for(std::chrono::seconds(30));
    return 2;
}
