#pragma once
// A `dbus-daemon` of the test's own on a fresh address, ended with the
// object (terminated, killed after five seconds).
#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

class DbusDaemon {
public:
    // Starts the daemon with `options` (such as "--session" or
    // "--config-file=...") and waits at most 10 s for its address; an empty
    // address when it did not start.
    // `launcher`, when given, are the words that run the daemon (the
    // daemon's own words follow them), for a daemon in a namespace of its
    // own.
    explicit DbusDaemon(std::vector<std::string> options, std::vector<std::string> launcher = {});
    ~DbusDaemon();
    DbusDaemon(const DbusDaemon&) = delete;
    DbusDaemon& operator=(const DbusDaemon&) = delete;

    const std::string& address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

}  // namespace testsupport
