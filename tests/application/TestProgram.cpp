// The program with a main window that stands in for the real one: it notes
// in the file $BRIMVEL_TEST_REPORT that it runs ("first"), that the instance
// event woke it ("woken") and that the exit event closed it ("closed"). With
// BRIMVEL_TEST_END_WHEN_WOKEN set, being woken also closes it. It closes by
// itself after 30 s, so a failed test leaves nothing running for long.
#include <fcntl.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdlib>
#include <string>

#include "application/program/BrimvelApp.h"
#include "application/program/Program.h"
#include "platform/process/Event.h"

namespace {

void note(const std::string& word) {
    const char* file = std::getenv("BRIMVEL_TEST_REPORT");
    if (!file) return;
    const int fd = open(file, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) return;
    const std::string line = word + " " + std::to_string(getpid()) + "\n";
    [[maybe_unused]] const ssize_t written = write(fd, line.data(), line.size());
    close(fd);
}

class ReportingWindow : public application::MainWindow {
public:
    INT_PTR DoModal() override {
        note("first");
        const bool endWhenWoken = std::getenv("BRIMVEL_TEST_END_WHEN_WOKEN") != nullptr;
        application::CBrimvelApp& app = *application::GetApp();
        QEventLoop loop;
        QTimer poll;
        QElapsedTimer running;
        running.start();
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (app.isExitSignalled()) {
                note("closed");
                loop.quit();
            } else if (WaitForSingleObject(app.instanceEvent(), 0) == WAIT_OBJECT_0) {
                note("woken");
                if (endWhenWoken) loop.quit();
            } else if (running.elapsed() > 30'000) {
                note("timeout");
                loop.quit();
            }
        });
        poll.start(10);
        loop.exec();
        return 1;
    }
    HWND GetSafeHwnd() const override { return nullptr; }
};

}  // namespace

int main(int argc, char** argv) {
    return application::runProgram(argc, argv, [] { return std::make_unique<ReportingWindow>(); });
}
