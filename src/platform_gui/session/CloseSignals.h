#pragma once
// SIGTERM, SIGHUP and SIGINT as a request to close the program: a logout, a
// shutdown, a closed terminal or Ctrl+C. The handler only writes a byte to a
// pipe; the UI thread's loop reads it and calls the request, so the program
// closes on its own path. The first signal puts the three back to their
// default action, so that a second one ends the process at once while that
// close runs.
#include <signal.h>

#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace platform::gui {

class CloseSignals {
public:
    // Needs a QCoreApplication; one object at a time. `request` runs on the
    // UI thread, once.
    explicit CloseSignals(std::function<void()> request);
    // Puts back the actions it found.
    ~CloseSignals();
    CloseSignals(const CloseSignals&) = delete;
    CloseSignals& operator=(const CloseSignals&) = delete;

private:
    void received();

    std::function<void()> request_;
    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    struct sigaction found_[3] = {};
};

}  // namespace platform::gui
