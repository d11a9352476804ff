/*
 * Runs a private D-Bus session bus for the shell-extension tests and steers a fake automation
 * server on it. The constructor writes a bus configuration and, if asked, a service file so the
 * bus starts the server by activation. It then starts the daemon, exports its address into
 * DBUS_SESSION_BUS_ADDRESS and opens a connection. Every query and steering method goes through
 * that connection with a 10 s timeout, and gives an empty or false result when the connection is
 * missing or the call fails. Steering calls never start the server.
 */
#include "AutomationBus.h"

#include <gio/gio.h>

#include <chrono>
#include <cstdarg>
#include <fstream>
#include <thread>
#include <vector>

namespace shellexttest {

namespace {

// Timeout for every bus call and for waitServerRunning.
constexpr int kBoundMs = 10000;
constexpr char kService[] = "org.brimvel.Brimvel";
constexpr char kControl[] = "org.brimvel.Test.FakeAutomation";

// A session-type bus listening on a socket in /tmp, which looks up services in the tree's own
// folder. Its policy lets any client send, own names and eavesdrop.
void writeConfig(const testsupport::TempTree& tree) {
    std::ofstream(tree / "bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>\n"
        << "<servicedir>" << (tree / "services").string() << "</servicedir>\n"
        << "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
}

}  // namespace

AutomationBus::AutomationBus(bool activatable) {
    std::filesystem::create_directories(tree_ / "services");
    std::filesystem::create_directories(tree_ / "state");
    // The service file's Exec line starts the fake server with the state folder as its argument.
    // Without this file, the name cannot be activated.
    if (activatable)
        std::ofstream(tree_ / "services/org.brimvel.Brimvel.service")
            << "[D-BUS Service]\nName=" << kService << "\nExec=" << BRIMVEL_FAKE_AUTOMATION_SERVER << " "
            << (tree_ / "state").string() << "\n";
    writeConfig(tree_);
    daemon_.emplace(std::vector<std::string>{"--config-file=" + (tree_ / "bus.conf").string()});
    const std::string address = daemon_->address();
    // An empty address means the daemon did not start. connection_ then stays null, so running()
    // is false and every call below returns its empty result.
    if (address.empty()) return;
    address_.emplace("DBUS_SESSION_BUS_ADDRESS", address);
    // The two flags make the connection authenticate as a client and register with the bus, so it
    // gets a unique name and can call the bus driver.
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    // Keeps the test process alive if the connection closes, for example when the daemon ends
    // first.
    if (connection_) g_dbus_connection_set_exit_on_close(connection_, FALSE);
}

AutomationBus::~AutomationBus() {
    if (connection_) {
        // Closes before the unref, while the daemon still runs. Members are destroyed after this
        // body in reverse order, so address_ is restored before daemon_ ends.
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }
    // The server leaves with its bus (the daemon ends with `daemon_`).
}

bool AutomationBus::serverRunning() {
    if (!connection_) return false;
    // Asks the bus driver whether any connection owns the service name; a failed call counts as
    // not running.
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", kService), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, kBoundMs, nullptr, nullptr);
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

bool AutomationBus::waitServerRunning(bool running) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
    // Polls every 10 ms, and gives false once the deadline passes without reaching the wanted
    // state.
    while (serverRunning() != running) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

int AutomationBus::starts() const {
    // Counts the lines of state/starts; a missing file gives 0.
    std::ifstream in(tree_ / "state/starts");
    int count = 0;
    for (std::string line; std::getline(in, line);) ++count;
    return count;
}

bool AutomationBus::control(const char* method, const char* signature, ...) {
    if (!connection_) return false;
    va_list arguments;
    va_start(arguments, signature);
    // A null signature sends no parameters, as for Exit. Otherwise the GVariant format reads the
    // variadic arguments, which is why callers pass booleans as gboolean.
    GVariant* parameters = signature ? g_variant_new_va(signature, nullptr, &arguments) : nullptr;
    va_end(arguments);
    // With NO_AUTO_START, a call to a server that is not running fails instead of starting it, so
    // steering never adds to starts(). A null reply type accepts any reply.
    GVariant* reply =
        g_dbus_connection_call_sync(connection_, kService, "/org/brimvel/BrimvelObject", kControl, method, parameters,
                                    nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, kBoundMs, nullptr, nullptr);
    if (!reply) return false;
    g_variant_unref(reply);
    return true;
}

void AutomationBus::setDelay(int milliseconds) {
    control("SetDelay", "(i)", milliseconds);
}

void AutomationBus::setHang(bool hang) {
    control("SetHang", "(b)", static_cast<gboolean>(hang));
}

void AutomationBus::holdMethod(const std::string& method) {
    control("HoldMethod", "(s)", method.c_str());
}

void AutomationBus::setFlags(bool useOverlayIcons, bool startProhibited) {
    control("SetFlags", "(bb)", static_cast<gboolean>(useOverlayIcons), static_cast<gboolean>(startProhibited));
}

void AutomationBus::setStatus(int status) {
    control("SetStatus", "(i)", status);
}

void AutomationBus::setFailing(const std::string& method, bool failing) {
    control("SetFailing", "(sb)", method.c_str(), static_cast<gboolean>(failing));
}

void AutomationBus::setText(const std::string& id, const std::string& text) {
    control("SetText", "(ss)", id.c_str(), text.c_str());
}

void AutomationBus::exitServer() {
    control("Exit", nullptr);
}

std::map<std::string, int> AutomationBus::calls() {
    std::map<std::string, int> counts;
    if (!connection_) return counts;
    GVariant* reply = g_dbus_connection_call_sync(connection_, kService, "/org/brimvel/BrimvelObject", kControl,
                                                  "Calls", nullptr, G_VARIANT_TYPE("(a{si})"),
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, kBoundMs, nullptr, nullptr);
    if (!reply) return counts;
    GVariantIter* iter = nullptr;
    g_variant_get(reply, "(a{si})", &iter);
    // The &s form borrows each key from the reply, so the map copies it into a std::string before
    // the reply is released.
    const gchar* key = nullptr;
    gint32 count = 0;
    while (g_variant_iter_next(iter, "{&si}", &key, &count)) counts[key] = count;
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    return counts;
}

std::vector<std::pair<std::string, std::string>> AutomationBus::callLog() {
    std::vector<std::pair<std::string, std::string>> log;
    if (!connection_) return log;
    GVariant* reply = g_dbus_connection_call_sync(connection_, kService, "/org/brimvel/BrimvelObject", kControl,
                                                  "CallLog", nullptr, G_VARIANT_TYPE("(a(ss))"),
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, kBoundMs, nullptr, nullptr);
    if (!reply) return log;
    GVariantIter* iter = nullptr;
    g_variant_get(reply, "(a(ss))", &iter);
    // Both strings are borrowed from the reply, and emplace_back copies them before the unref.
    const gchar* method = nullptr;
    const gchar* argument = nullptr;
    while (g_variant_iter_next(iter, "(&s&s)", &method, &argument)) log.emplace_back(method, argument);
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    return log;
}

std::string AutomationBus::lastArgument(const std::string& method) {
    if (!connection_) return {};
    GVariant* reply =
        g_dbus_connection_call_sync(connection_, kService, "/org/brimvel/BrimvelObject", kControl, "LastArgument",
                                    g_variant_new("(s)", method.c_str()), G_VARIANT_TYPE("(s)"),
                                    G_DBUS_CALL_FLAGS_NO_AUTO_START, kBoundMs, nullptr, nullptr);
    if (!reply) return {};
    const gchar* text = nullptr;
    g_variant_get(reply, "(&s)", &text);
    // Copies the borrowed text before the reply that owns it is released.
    std::string argument = text;
    g_variant_unref(reply);
    return argument;
}

int AutomationBus::callers() {
    // -1 marks a missing connection or a failed call, so it is not confused with a real count of
    // 0.
    if (!connection_) return -1;
    GVariant* reply =
        g_dbus_connection_call_sync(connection_, kService, "/org/brimvel/BrimvelObject", kControl, "Callers", nullptr,
                                    G_VARIANT_TYPE("(i)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kBoundMs, nullptr, nullptr);
    if (!reply) return -1;
    gint32 count = 0;
    g_variant_get(reply, "(i)", &count);
    g_variant_unref(reply);
    return count;
}

}  // namespace shellexttest
