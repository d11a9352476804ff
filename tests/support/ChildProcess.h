#pragma once
// Runs a piece of a test in a forked child, for code that ends the process or
// must not touch the test runner's own state.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>

namespace testsupport {

struct ChildResult {
    int exitCode = -1;     // -1 when the child did not exit normally
    int signal = 0;        // the signal that ended it, if one did
    std::string out;       // what it wrote to stdout
    std::string err;       // what it wrote to stderr
};

// The child runs `body` and exits 0 when it returns.
ChildResult runInChild(const std::function<void()>& body);

// The unprivileged account that tests drop to (BRIMVEL_TEST_USER, else
// "brimveltest", made by scripts/setup --tests). Empty when this process cannot
// switch to it: not root, or no such account. Callers skip with a message.
std::string testUserUnavailableReason();

// Like runInChild, with the child switched to the test user first (groups,
// gid, uid and HOME) so that permission checks apply to it.
ChildResult runAsTestUser(const std::function<void()>& body);

// Makes the test user the owner of a folder and everything below it (links
// themselves, not followed), for a child that works in a tree of its own.
void giveToTestUser(const std::filesystem::path& root);

// A child that runs `body` while the test goes on, for tests of several
// processes at once. The child exits with what `body` returns. A child still
// running when the object goes is killed and reaped.
class BackgroundChild {
public:
    explicit BackgroundChild(const std::function<int()>& body);
    ~BackgroundChild();
    BackgroundChild(const BackgroundChild&) = delete;
    BackgroundChild& operator=(const BackgroundChild&) = delete;

    pid_t pid() const { return pid_; }
    // The exit code, or -1 when a signal ended it. Bodies must end by
    // themselves within a bounded time.
    int wait();
    // Sends `sig` and reaps the child.
    void kill(int sig);

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};

// A one-way note between processes, made before they fork: one side posts,
// the other waits for it up to a bound. Posts are counted.
class ProcessSignal {
public:
    ProcessSignal();
    ~ProcessSignal();
    ProcessSignal(const ProcessSignal&) = delete;
    ProcessSignal& operator=(const ProcessSignal&) = delete;

    void post();
    // True when a post arrived within `milliseconds`; consumes one post.
    bool wait(int milliseconds);

private:
    int fds_[2] = {-1, -1};
};

}  // namespace testsupport
