/*
 * Runs a python server script as a child process with its standard output on a pipe, and takes the
 * port the server listens on from the first line it prints. A failed start, like destruction, ends
 * the child with SIGTERM and reaps it.
 */
#include "ScriptServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace testsupport {

namespace {

// The first line the server writes, or what came of it in 30 seconds.
std::string readFirstLine(int fd) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (line.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        // Each pass waits only for what is left of the one deadline; a timeout, a poll error or
        // end of file returns whatever has arrived so far.
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
        char chunk[64];
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got <= 0) break;
        line.append(chunk, static_cast<size_t>(got));
    }
    return line;
}

}  // namespace

ScriptServer::ScriptServer(const std::string& script, const std::string& argument, const std::string& what) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("no pipe for the " + what);
    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // dup2 gives the new stdout no close-on-exec flag, so it alone survives the exec while
        // both pipe ends close.
        dup2(out[1], STDOUT_FILENO);
        execl("/usr/bin/python3", "python3", script.c_str(), argument.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    // atoi stops at the newline, so 41235 followed by a newline gives 41235; nothing read, or a
    // failed fork, leaves 0.
    if (pid_ > 0) port_ = atoi(readFirstLine(out[0]).c_str());
    close(out[0]);
    if (port_ <= 0) {
        // The destructor does not run for a constructor that throws.
        stop();
        throw std::runtime_error("the " + what + " did not start");
    }
}

ScriptServer::~ScriptServer() {
    stop();
}

void ScriptServer::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Reaping keeps the child from lingering as a zombie; -1 turns later calls into no-ops.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace testsupport
