// Registration of the automation object on the session bus and the bus's
// activation file.
#include "application/automation/AutomationServer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "application/automation/BrimvelObject.h"
#include "brimvelobjectadaptor.h"
#include "platform/files/Folders.h"

namespace application {

namespace {

const QString kConnectionName = QString::fromLatin1(kAutomationConnectionName);
constexpr char kRegistrationError[] =
    "[ CMainDialog::OnInitDialog ] <error> can't register COM object via CoRegisterClassObject";

// The one object every client reaches, from registration to revocation.
std::unique_ptr<CBrimvelObject>& servedObject() {
    static std::unique_ptr<CBrimvelObject> object;
    return object;
}

[[noreturn]] void registrationFailed(const QString& why) {
    std::fprintf(stderr, "brimvel: automation object: %s\n", why.toUtf8().constData());
    throw std::runtime_error(kRegistrationError);
}

// The Exec line is split like a shell's words: a single-quoted word keeps
// everything but "'", which is closed, escaped and reopened.
std::string quotedWord(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

bool writeWhole(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool fail(const std::string& what) {
    std::fprintf(stderr, "brimvel: %s: %s\n", what.c_str(), std::strerror(errno));
    return false;
}

// A value in a bus address: bytes other than these go as "%xx".
std::string escapedAddressValue(const std::string& value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string escaped;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr("-_/.*", c)) {
            escaped += c;
        } else {
            escaped += '%';
            escaped += kDigits[byte >> 4];
            escaped += kDigits[byte & 0xF];
        }
    }
    return escaped;
}

// The session bus the environment names; a program the bus started for a
// call may only know it as its starter. Without either, the user's bus at
// its standard place, as the extension's client finds it too. Empty: none.
std::string sessionBusAddress() {
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "DBUS_STARTER_ADDRESS"}) {
        const char* address = std::getenv(name);
        if (address && *address) return address;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return {};
    const std::string socket = std::string(runtime) + "/bus";
    struct stat status {};
    if (::stat(socket.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) return {};
    return "unix:path=" + escapedAddressValue(socket);
}

}  // namespace

void RegisterAutomationObject() {
    std::unique_ptr<CBrimvelObject>& object = servedObject();
    if (object) return;
    const std::string address = sessionBusAddress();
    if (address.empty()) {
        // A session without a bus (a console, a test run) still gets its
        // program; only the file manager's extension cannot reach it.
        std::fputs("brimvel: no session bus (neither DBUS_SESSION_BUS_ADDRESS is set nor $XDG_RUNTIME_DIR/bus "
                   "there): the automation object is not offered\n",
                   stderr);
        return;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(address), kConnectionName);
    if (!bus.isConnected()) {
        const QString why = bus.lastError().message();
        QDBusConnection::disconnectFromBus(kConnectionName);
        registrationFailed(why);
    }
    auto made = std::make_unique<CBrimvelObject>();
    new BrimvelObjectAdaptor(made.get());
    if (!bus.registerObject(QString::fromLatin1(kAutomationObjectPath), made.get())) {
        QDBusConnection::disconnectFromBus(kConnectionName);
        registrationFailed(QStringLiteral("the object path is taken"));
    }
    // Only one program may answer: a name another connection holds is not
    // queued for.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        QString::fromLatin1(kAutomationService), QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        const QString why = reply.isValid() ? QStringLiteral("the service name is taken") : reply.error().message();
        bus.unregisterObject(QString::fromLatin1(kAutomationObjectPath));
        QDBusConnection::disconnectFromBus(kConnectionName);
        registrationFailed(why);
    }
    object = std::move(made);
}

void RevokeAutomationObject() {
    std::unique_ptr<CBrimvelObject>& object = servedObject();
    if (!object) return;
    QDBusConnection bus(kConnectionName);
    bus.unregisterService(QString::fromLatin1(kAutomationService));
    bus.unregisterObject(QString::fromLatin1(kAutomationObjectPath));
    QDBusConnection::disconnectFromBus(kConnectionName);
    object.reset();
}

bool IsAutomationObjectRegistered() {
    return servedObject() != nullptr;
}

void SignalItemStatesChanged() {
    // The connection, not the object: a thread of an operation may ask while
    // the UI thread revokes the object.
    QDBusConnection bus(kConnectionName);
    if (!bus.isConnected()) return;
    bus.send(QDBusMessage::createSignal(QString::fromLatin1(kAutomationObjectPath),
                                        QString::fromLatin1(kAutomationInterface),
                                        QStringLiteral("ItemStatesChanged")));
}

CString AutomationServiceFilePath() {
    return platform::folders::dataHome() + u"/dbus-1/services/" + CString::fromUtf8(kAutomationService) +
           u".service";
}

std::string AutomationServiceFileText(const CString& program) {
    return std::string("[D-BUS Service]\nName=") + kAutomationService + "\nExec=" + quotedWord(program.toUtf8()) +
           " -Embedding\n";
}

bool RegisterAutomationServer() {
    const CString program = platform::folders::executablePath();
    if (program.IsEmpty() || program.Find(u'\n') >= 0 || program.Find(u'\r') >= 0) {
        std::fprintf(stderr, "brimvel: the program's path cannot be written to the D-Bus service file\n");
        return false;
    }
    const std::filesystem::path target(AutomationServiceFilePath().toUtf8());
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    if (error) {
        errno = error.value();
        return fail("cannot create " + target.parent_path().string());
    }
    std::string temporary = target.string() + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return fail("cannot create a file beside " + target.string());
    const bool written = writeWhole(fd, AutomationServiceFileText(program)) && ::fchmod(fd, 0644) == 0 &&
                         ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), target.c_str()) != 0) {
        const int why = errno;
        ::unlink(temporary.c_str());
        errno = why;
        return fail("cannot write " + target.string());
    }
    return true;
}

bool UnregisterAutomationServer() {
    const std::string target = AutomationServiceFilePath().toUtf8();
    if (::unlink(target.c_str()) == 0 || errno == ENOENT) return true;
    return fail("cannot remove " + target);
}

}  // namespace application
