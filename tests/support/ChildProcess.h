#pragma once
// Runs a piece of a test in a forked child, for code that ends the process or
// must not touch the test runner's own state.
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
// "brimveltest", made by scripts/setup). Empty when this process cannot
// switch to it: not root, or no such account. Callers skip with a message.
std::string testUserUnavailableReason();

// Like runInChild, with the child switched to the test user first (groups,
// gid, uid and HOME) so that permission checks apply to it.
ChildResult runAsTestUser(const std::function<void()>& body);

}  // namespace testsupport
