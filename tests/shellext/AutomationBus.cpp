#include "AutomationBus.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <fstream>
#include <thread>
#include <vector>

extern char** environ;

namespace shellexttest {

namespace {

constexpr int kBoundMs = 10000;
constexpr char kService[] = "org.brimvel.Brimvel";
constexpr char kControl[] = "org.brimvel.Test.FakeAutomation";

std::string readLine(int fd) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
    while (line.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return {};
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return {};
        line.append(buffer, static_cast<size_t>(n));
    }
    return line.substr(0, line.find('\n'));
}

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
    if (activatable)
        std::ofstream(tree_ / "services/org.brimvel.Brimvel.service")
            << "[D-BUS Service]\nName=" << kService << "\nExec=" << BRIMVEL_FAKE_AUTOMATION_SERVER << " "
            << (tree_ / "state").string() << "\n";
    writeConfig(tree_);
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 3);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> words{"dbus-daemon", "--nofork", "--config-file=" + (tree_ / "bus.conf").string(),
                                   "--print-address=3"};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&daemon_, "dbus-daemon", &actions, nullptr, argv.data(), environ) != 0) daemon_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    const std::string address = daemon_ > 0 ? readLine(pipe[0]) : std::string();
    ::close(pipe[0]);
    if (address.empty()) return;
    address_.emplace("DBUS_SESSION_BUS_ADDRESS", address);
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (connection_) g_dbus_connection_set_exit_on_close(connection_, FALSE);
}

AutomationBus::~AutomationBus() {
    if (connection_) {
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }
    if (daemon_ <= 0) return;
    // The server leaves with its bus.
    ::kill(daemon_, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (::waitpid(daemon_, nullptr, WNOHANG) == daemon_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(daemon_, SIGKILL);
    ::waitpid(daemon_, nullptr, 0);
}

bool AutomationBus::serverRunning() {
    if (!connection_) return false;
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
    while (serverRunning() != running) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

int AutomationBus::starts() const {
    std::ifstream in(tree_ / "state/starts");
    int count = 0;
    for (std::string line; std::getline(in, line);) ++count;
    return count;
}

bool AutomationBus::control(const char* method, const char* signature, ...) {
    if (!connection_) return false;
    va_list arguments;
    va_start(arguments, signature);
    GVariant* parameters = signature ? g_variant_new_va(signature, nullptr, &arguments) : nullptr;
    va_end(arguments);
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

void AutomationBus::setFlags(bool useOverlayIcons, bool startProhibited) {
    control("SetFlags", "(bb)", static_cast<gboolean>(useOverlayIcons), static_cast<gboolean>(startProhibited));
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
    const gchar* key = nullptr;
    gint32 count = 0;
    while (g_variant_iter_next(iter, "{&si}", &key, &count)) counts[key] = count;
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    return counts;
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
    std::string argument = text;
    g_variant_unref(reply);
    return argument;
}

}  // namespace shellexttest
