#pragma once
// A `dbus-daemon` of the test's own on a fresh address, ended with the
// object (terminated, killed after five seconds).
#include <string>
#include <vector>

#include "ReportingDaemon.h"

namespace testsupport {

class DbusDaemon {
public:
    // Starts the daemon with `options` (such as "--session" or
    // "--config-file=...") and waits at most 10 s for its address; an empty
    // address when it did not start.
    // `launcher`, when given, are the words that run the daemon (the
    // daemon's own words follow them), for a daemon in a namespace of its
    // own.
    explicit DbusDaemon(const std::vector<std::string>& options, std::vector<std::string> launcher = {});

    const std::string& address() const { return daemon_.line(); }

private:
    static std::vector<std::string> words(const std::vector<std::string>& options, std::vector<std::string> launcher);

    ReportingDaemon daemon_;
};

// An X server of the test's own (Xvfb), for a program that needs a display.
class VirtualDisplay {
public:
    VirtualDisplay();

    // ":<number>"; empty when the server did not start.
    std::string display() const { return server_.line().empty() ? std::string() : ":" + server_.line(); }

private:
    ReportingDaemon server_;
};

}  // namespace testsupport
