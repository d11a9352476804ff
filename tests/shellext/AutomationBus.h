#pragma once
// A session bus of the test's own (`dbus-daemon` with a temporary service
// folder) on which the fake automation server is started by activation, and
// a connection through which the test steers that server. The process's
// DBUS_SESSION_BUS_ADDRESS names this bus while the object lives.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/DbusDaemon.h"
#include "support/TestEnvironment.h"

typedef struct _GDBusConnection GDBusConnection;

namespace shellexttest {

class AutomationBus {
public:
    // `activatable`: the service folder names the fake server.
    explicit AutomationBus(bool activatable = true);
    ~AutomationBus();
    AutomationBus(const AutomationBus&) = delete;
    AutomationBus& operator=(const AutomationBus&) = delete;

    bool running() const { return connection_ != nullptr; }

    // Whether the fake server holds "org.brimvel.Brimvel" now.
    bool serverRunning();
    // Waits (bounded, 10 s) until the server holds the name or no longer does.
    bool waitServerRunning(bool running);
    // How often the bus started the server.
    int starts() const;

    // Steering the server; each call is bounded (10 s).
    void setDelay(int milliseconds);
    // While hanging the server holds its answers; ending it sends them.
    void setHang(bool hang);
    // Holds the answers of one method only, until setHang(false).
    void holdMethod(const std::string& method);
    void setFlags(bool useOverlayIcons, bool startProhibited);
    // The status every item gets (below 0: one made from path and attributes).
    void setStatus(int status);
    // The method answers with an error while failing.
    void setFailing(const std::string& method, bool failing);
    // The dictionary text of `id` (otherwise "text:<id>").
    void setText(const std::string& id, const std::string& text);
    void exitServer();
    std::map<std::string, int> calls();
    // Every automation call so far, in order, with its first text argument.
    std::vector<std::pair<std::string, std::string>> callLog();
    std::string lastArgument(const std::string& method);
    // How many connections made automation calls.
    int callers();

private:
    bool control(const char* method, const char* signature, ...);

    testsupport::TempTree tree_;
    std::optional<testsupport::DbusDaemon> daemon_;
    std::optional<testsupport::ScopedEnv> address_;
    GDBusConnection* connection_ = nullptr;
};

}  // namespace shellexttest
