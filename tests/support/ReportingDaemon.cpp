/*
 * Spawns a server with a pipe's write end as its descriptor 3 and with stdin and stderr on
 * /dev/null, then reads its first line from the read end. The destructor stops it with SIGTERM,
 * escalates to SIGKILL, and reaps it.
 */
#include "ReportingDaemon.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace testsupport {

namespace {

constexpr int kStartBoundMs = 10000;

// Reads the server's first line from `fd`, at most kStartBoundMs long.
std::string readLine(int fd) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartBoundMs);
    // A poll timeout or an interrupted poll just retries until the deadline. A read of 0 (every
    // writer closed, e.g. the child exited) or an error gives an empty line.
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
    // Anything after the first newline is dropped.
    return line.substr(0, line.find('\n'));
}

}  // namespace

ReportingDaemon::ReportingDaemon(std::vector<std::string> words) {
    int pipe[2];
    // O_CLOEXEC keeps both ends out of the child except the copy dup2 makes as descriptor 3. If
    // the pipe fails, pid_ stays -1 and the line stays empty.
    if (::pipe2(pipe, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 3);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Their complaints (a file limit they cannot raise, fonts) are no news.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // On failure pid_ becomes -1, so the destructor does nothing.
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    // The parent's write end is closed first, so a child that exits without writing gives EOF at
    // once rather than the full 10 s wait.
    if (pid_ > 0) line_ = readLine(pipe[0]);
    ::close(pipe[0]);
}

ReportingDaemon::~ReportingDaemon() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // 500 rounds of 10 ms give the server 5 s to exit on SIGTERM before it is killed and reaped.
    for (int i = 0; i < 500; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

}  // namespace testsupport
