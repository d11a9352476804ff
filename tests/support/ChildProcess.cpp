/*
 * Runs test bodies in forked children. runInChild sends the child's stdout and stderr back through
 * two pipes and collects its exit status, and runAsTestUser wraps it with a switch to the test
 * account. BackgroundChild forks without pipes and reaps its child on wait, kill or destruction.
 * ProcessSignal is a pipe carrying one byte per post.
 */
#include "ChildProcess.h"

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace testsupport {
namespace {

// Reads until end of file, retries on EINTR and stops on any other error. It closes fd, taking
// ownership of it.
std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return text;
}

}  // namespace

ChildResult runInChild(const std::function<void()>& body) {
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
    // Buffered output is flushed before fork; otherwise both processes would write it.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        // The child closes every pipe end once they are duplicated onto its stdout and stderr.
        close(outPipe[0]), close(outPipe[1]), close(errPipe[0]), close(errPipe[1]);
        // An exception must not reach the test runner's frames in the child,
        // which would go on to run the remaining tests there.
        try {
            body();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "exception in the child: %s\n", error.what());
            std::fflush(nullptr);
            // Exit code 98 marks an exception; 99 (below) marks a failed user switch. _exit skips
            // the inherited runner's exit handlers.
            _exit(98);
        } catch (...) {
            std::fprintf(stderr, "exception of an unknown type in the child\n");
            std::fflush(nullptr);
            _exit(98);
        }
        std::fflush(nullptr);
        _exit(0);
    }
    // Without closing its write ends, the parent would never see end of file.
    close(outPipe[1]);
    close(errPipe[1]);
    ChildResult result;
    // stderr drains on a second thread; a child filling one pipe while the parent blocks reading
    // the other would stall both.
    std::thread errReader([&] { result.err = drain(errPipe[0]); });
    result.out = drain(outPipe[0]);
    errReader.join();
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // exitCode stays -1 when a signal ended the child.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

namespace {

const char* testUserName() {
    const char* name = std::getenv("BRIMVEL_TEST_USER");
    return (name && *name) ? name : "brimveltest";
}

}  // namespace

// Returns a reason, or empty when this process can use the account.
std::string testUserUnavailableReason() {
    if (geteuid() != 0) return "tests that drop to the test user need root";
    const passwd* pw = getpwnam(testUserName());
    if (!pw)
        return std::string("the test user ") + testUserName() + " does not exist (scripts/setup --tests makes it)";
    if (pw->pw_uid < 1000) return std::string("the test user ") + testUserName() + " has a system uid";
    return {};
}

ChildResult runAsTestUser(const std::function<void()>& body) {
    const passwd* pw = getpwnam(testUserName());
    if (!pw) throw std::runtime_error("no test user");
    const uid_t uid = pw->pw_uid;
    const gid_t gid = pw->pw_gid;
    // Copied before forking, since pw points at storage later lookups may overwrite.
    const std::string name = pw->pw_name, home = pw->pw_dir;
    return runInChild([&] {
        // Groups and gid must be changed before setuid gives up root.
        if (initgroups(name.c_str(), gid) != 0 || setgid(gid) != 0 || setuid(uid) != 0) {
            std::fprintf(stderr, "cannot switch to the test user\n");
            _exit(99);
        }
        setenv("HOME", home.c_str(), 1);
        body();
    });
}

void giveToTestUser(const std::filesystem::path& root) {
    const passwd* pw = getpwnam(testUserName());
    if (!pw) throw std::runtime_error("no test user");
    auto give = [&](const std::filesystem::path& path) {
        // lchown changes links themselves, and the iterator does not descend through directory
        // links. The first failure throws.
        if (lchown(path.c_str(), pw->pw_uid, pw->pw_gid) != 0)
            throw std::runtime_error("cannot chown " + path.string());
    };
    give(root);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) give(entry.path());
}

BackgroundChild::BackgroundChild(const std::function<int()>& body) {
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        const int code = body();
        std::fflush(nullptr);
        _exit(code);
    }
}

BackgroundChild::~BackgroundChild() {
    if (!reaped_) kill(SIGKILL);
}

// The status is cached, so repeated calls return the same code.
int BackgroundChild::wait() {
    if (!reaped_) {
        while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

// Does nothing once the child has been reaped.
void BackgroundChild::kill(int sig) {
    if (reaped_) return;
    ::kill(pid_, sig);
    wait();
}

ProcessSignal::ProcessSignal() {
    if (pipe(fds_) != 0) throw std::runtime_error("pipe failed");
}

ProcessSignal::~ProcessSignal() {
    close(fds_[0]);
    close(fds_[1]);
}

// One byte per post, and each wait consumes one byte, which is why posts are counted.
void ProcessSignal::post() {
    const char note = 1;
    while (write(fds_[1], &note, 1) < 0 && errno == EINTR) {
    }
}

bool ProcessSignal::wait(int milliseconds) {
    pollfd p{fds_[0], POLLIN, 0};
    int ready;
    // EINTR restarts poll with the full timeout.
    while ((ready = poll(&p, 1, milliseconds)) < 0 && errno == EINTR) {
    }
    char note;
    return ready == 1 && read(fds_[0], &note, 1) == 1;
}

}  // namespace testsupport
