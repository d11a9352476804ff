#pragma once
// A test server written in python, run as a child of the test binary: it
// prints the port it listens on as its first line and is ended by its pid.
// A test binary that crashes takes its server with it.
#include <sys/types.h>

#include <string>

namespace testsupport {

class ScriptServer {
public:
    // Runs "/usr/bin/python3 script argument"; `what` names the server in
    // the errors thrown when it cannot start.
    ScriptServer(const std::string& script, const std::string& argument, const std::string& what);
    ~ScriptServer();
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;

    int port() const { return port_; }

private:
    void stop();

    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace testsupport
