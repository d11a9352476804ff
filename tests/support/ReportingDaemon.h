#pragma once
// A server of the test's own that tells in one line on its file descriptor
// 3 where it can be reached once it is ready (dbus-daemon's address, Xvfb's
// display number); ended with the object (terminated, killed after five
// seconds).
#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

class ReportingDaemon {
public:
    // Starts `words` (the program first, found on the PATH) and waits at most
    // 10 s for the line; an empty line when it did not start.
    explicit ReportingDaemon(std::vector<std::string> words);
    ~ReportingDaemon();
    ReportingDaemon(const ReportingDaemon&) = delete;
    ReportingDaemon& operator=(const ReportingDaemon&) = delete;

    const std::string& line() const { return line_; }

private:
    pid_t pid_ = -1;
    std::string line_;
};

}  // namespace testsupport
