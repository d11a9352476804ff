#pragma once
// The update check's install answer: set by the main window from the user's
// answer to the update notice while the update thread waits for it, read by
// that thread afterwards.
#include <atomic>

namespace application {

inline std::atomic<bool> g_updateInstallRequested{false};

}  // namespace application
