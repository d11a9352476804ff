// The desktop's session end on Linux. Where the desktop runs a session
// manager (XSMP), Qt's commit-data request is the question and may be
// cancelled; a session that then goes on to end quits the application,
// which is when WM_ENDSESSION is sent. Without one, logind announces a
// shutdown with PrepareForShutdown, and a delay inhibitor taken at start
// gives the program its moment to stop its work; nothing can refuse there.
#include <unistd.h>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QGuiApplication>
#include <QObject>
#include <QSessionManager>
#include <cstdlib>

#include "SessionEnd.h"

namespace platform::gui {

namespace {

constexpr const char* kLogindService = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";

bool systemBusPresent() {
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (address && *address) return true;
    return access("/run/dbus/system_bus_socket", F_OK) == 0 || access("/var/run/dbus/system_bus_socket", F_OK) == 0;
}

class QtSessionEndSource final : public SessionEndSource {
public:
    QtSessionEndSource() {
        QObject::connect(qGuiApp, &QGuiApplication::commitDataRequest, &context_,
                         [this](QSessionManager& manager) { commitData(manager); });
        QObject::connect(qGuiApp, &QCoreApplication::aboutToQuit, &context_, [this] {
            if (ending_) sendToReceiver(WM_ENDSESSION, TRUE);
        });
    }
    void setReceiver(HWND window) override { receiver_ = window; }
    bool canRefuse() const override { return true; }

private:
    void commitData(QSessionManager& manager) {
        ending_ = true;
        // The receiver may ask the user; without leave to interact the end
        // cannot be held back.
        if (!IsWindow(receiver_) || !manager.allowsInteraction()) return;
        if (SendMessageW(receiver_, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF) == 0) {
            ending_ = false;
            manager.cancel();
        }
        manager.release();
    }
    void sendToReceiver(UINT message, WPARAM wParam) {
        if (IsWindow(receiver_)) SendMessageW(receiver_, message, wParam, ENDSESSION_LOGOFF);
    }

    QObject context_;
    HWND receiver_ = nullptr;
    bool ending_ = false;
};

}  // namespace

// Receives logind's signal; its slot needs the meta-object compiler.
class LogindShutdownWatch : public QObject {
    Q_OBJECT
public:
    HWND receiver = nullptr;
    QDBusUnixFileDescriptor inhibitor;

public slots:
    void prepareForShutdown(bool starting) {
        if (!starting) return;
        if (IsWindow(receiver)) SendMessageW(receiver, WM_ENDSESSION, TRUE, 0);
        // Letting go of the inhibitor lets the shutdown go on.
        inhibitor = QDBusUnixFileDescriptor();
    }
};

namespace {

class LogindSessionEndSource final : public SessionEndSource {
public:
    // False when logind is not there or refuses the inhibitor.
    bool start() {
        // Without a system bus there is no logind; asking Qt would start its
        // bus thread for nothing.
        if (!systemBusPresent()) return false;
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected()) return false;
        QDBusInterface manager(kLogindService, kLogindPath, kLogindManager, bus);
        const QDBusReply<QDBusUnixFileDescriptor> reply =
            manager.call(QStringLiteral("Inhibit"), QStringLiteral("shutdown"), QStringLiteral("Brimvel"),
                         QStringLiteral("Stopping the running backup"), QStringLiteral("delay"));
        if (!reply.isValid()) return false;
        watch_.inhibitor = reply.value();
        return bus.connect(kLogindService, kLogindPath, kLogindManager, QStringLiteral("PrepareForShutdown"), &watch_,
                           SLOT(prepareForShutdown(bool)));
    }
    void setReceiver(HWND window) override { watch_.receiver = window; }
    bool canRefuse() const override { return false; }

private:
    LogindShutdownWatch watch_;
};

class LogindSessionControl final : public SessionControl {
public:
    bool logOff() override {
        QDBusInterface manager(kLogindService, kLogindPath, kLogindManager, QDBusConnection::systemBus());
        const char* id = std::getenv("XDG_SESSION_ID");
        if (id && *id)
            return manager.call(QStringLiteral("TerminateSession"), QString::fromUtf8(id)).type() ==
                   QDBusMessage::ReplyMessage;
        const QDBusReply<QDBusObjectPath> session =
            manager.call(QStringLiteral("GetSessionByPID"), static_cast<uint>(getpid()));
        if (!session.isValid()) return false;
        QDBusInterface own(kLogindService, session.value().path(), QStringLiteral("org.freedesktop.login1.Session"),
                           QDBusConnection::systemBus());
        return own.call(QStringLiteral("Terminate")).type() == QDBusMessage::ReplyMessage;
    }
    bool powerOff() override {
        QDBusInterface manager(kLogindService, kLogindPath, kLogindManager, QDBusConnection::systemBus());
        return manager.call(QStringLiteral("PowerOff"), false).type() == QDBusMessage::ReplyMessage;
    }
};

}  // namespace

std::unique_ptr<SessionEndSource> makeDesktopSessionEndSource() {
    if (!qGuiApp) return nullptr;
    if (!qGuiApp->sessionId().isEmpty()) return std::make_unique<QtSessionEndSource>();
    auto logind = std::make_unique<LogindSessionEndSource>();
    if (logind->start()) return logind;
    return nullptr;
}

std::unique_ptr<SessionControl> makeLogindSessionControl() {
    return std::make_unique<LogindSessionControl>();
}

}  // namespace platform::gui

#include "DesktopSessionEnd.moc"
