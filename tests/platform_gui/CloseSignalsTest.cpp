// SIGTERM, SIGHUP and SIGINT as a request to close: the request runs on the
// UI thread whichever thread the signal met, and once it came, or while it is
// still unread, a second signal ends the process.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>
#include <thread>

#include "platform_gui/session/CloseSignals.h"
#include "support/ChildProcess.h"

namespace {

using platform::gui::CloseSignals;

bool pumpUntil(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

sighandler_t actionOf(int number) {
    struct sigaction action = {};
    sigaction(number, nullptr, &action);
    return action.sa_handler;
}

void noteHangup(int) {}

TEST(CloseSignalsConcurrency, ASignalFromAnotherThreadIsOneRequestOnTheUiThread) {
    for (const int number : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(number);
        // A handler that was there before comes back afterwards.
        struct sigaction before = {};
        struct sigaction own = {};
        own.sa_handler = noteHangup;
        sigaction(SIGHUP, &own, &before);
        int requests = 0;
        std::thread::id requestThread;
        {
            CloseSignals watched([&] {
                ++requests;
                requestThread = std::this_thread::get_id();
            });
            std::thread sender([number] { ::kill(::getpid(), number); });
            sender.join();
            EXPECT_TRUE(pumpUntil([&] { return requests > 0; }));
            QCoreApplication::processEvents();
            EXPECT_EQ(1, requests);
            EXPECT_EQ(std::this_thread::get_id(), requestThread);
            // Whatever signal comes next ends the process.
            for (const int next : {SIGTERM, SIGHUP, SIGINT}) EXPECT_EQ(SIG_DFL, actionOf(next)) << next;
        }
        EXPECT_EQ(noteHangup, actionOf(SIGHUP));
        sigaction(SIGHUP, &before, nullptr);
    }
}

TEST(CloseSignals, ASecondSignalEndsTheProcessAtOnce) {
    const struct {
        int first;
        int second;
        bool readBetween;  // the loop took the first before the second came
    } cases[] = {{SIGTERM, SIGTERM, false}, {SIGHUP, SIGHUP, false}, {SIGTERM, SIGINT, true}, {SIGINT, SIGHUP, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
        const testsupport::ChildResult result = testsupport::runInChild([&c] {
            bool requested = false;
            CloseSignals watched([&] { requested = true; });
            ::raise(c.first);
            if (c.readBetween && !pumpUntil([&] { return requested; })) _exit(3);
            ::raise(c.second);
            _exit(2);
        });
        EXPECT_EQ(c.second, result.signal) << result.err;
    }
}

}  // namespace
