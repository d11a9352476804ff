#include "PrivateSessionBus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "application/AutomationServer.h"

extern char** environ;

namespace apptest {

namespace {

constexpr int kStartBoundMs = 10000;
constexpr int kCallBoundMs = 10000;

// Reads the daemon's first line from `fd`, at most kStartBoundMs long.
std::string readLine(int fd) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartBoundMs);
    while (line.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return {};
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return {};
        line.append(buffer, static_cast<size_t>(n));
    }
    return line.substr(0, line.find('\n'));
}

}  // namespace

PrivateSessionBus::PrivateSessionBus() {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 3);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Its complaints about raising its file limit are no news.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> words{"dbus-daemon", "--session", "--nofork", "--address=unix:tmpdir=/tmp",
                                   "--print-address=3"};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    if (pid_ > 0) address_ = readLine(pipe[0]);
    ::close(pipe[0]);
}

PrivateSessionBus::~PrivateSessionBus() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

namespace {
int clients = 0;
}

BusClient::BusClient(const std::string& address)
    : name_(QStringLiteral("automation-test-client-%1").arg(++clients)),
      connection_(QDBusConnection::connectToBus(QString::fromStdString(address), name_)) {}

BusClient::~BusClient() {
    QDBusConnection::disconnectFromBus(name_);
}

QDBusMessage BusClient::call(const QString& method, const QList<QVariant>& arguments) {
    return callOn(QString::fromLatin1(application::kAutomationInterface), method, arguments);
}

QDBusMessage BusClient::callOn(const QString& interface, const QString& method, const QList<QVariant>& arguments) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(QString::fromLatin1(application::kAutomationService),
                                       QString::fromLatin1(application::kAutomationObjectPath), interface, method);
    message.setArguments(arguments);
    return connection_.call(message, QDBus::BlockWithGui, kCallBoundMs);
}

}  // namespace apptest
