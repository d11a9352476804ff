/*
 * Turns SIGTERM, SIGHUP and SIGINT into one call of the request on the Qt event loop through a
 * self-pipe. The handler writes a byte to the non-blocking pipe, and the socket notifier on the
 * read end wakes the loop. received then drains the pipe, stops listening, restores the default
 * handling and calls the request. The destructor puts back the handlers found at construction.
 */
#include "CloseSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <stdexcept>

namespace platform::gui {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The pipe's write end, for the handler.
volatile sig_atomic_t writeEnd = -1;

void onSignal(int) {
    // write may change errno, which the interrupted code may still be reading.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    errno = saved;
}

}  // namespace

CloseSignals::CloseSignals(std::function<void()> request) : request_(std::move(request)) {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("CloseSignals: no pipe");
    writeEnd = pipe_[1];
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { received(); });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // The same signal again, before the loop has read the first, finds the
    // default action already.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    // The handlers found here are saved for the destructor to put back.
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &found_[i]);
}

CloseSignals::~CloseSignals() {
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &found_[i], nullptr);
    writeEnd = -1;
    notifier_.reset();
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void CloseSignals::received() {
    char bytes[16];
    while (::read(pipe_[0], bytes, sizeof bytes) > 0) {
    }
    notifier_->setEnabled(false);
    // From here on, any further signal takes its default action.
    for (const int number : kSignals) ::signal(number, SIG_DFL);
    request_();
}

}  // namespace platform::gui
