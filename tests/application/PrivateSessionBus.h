#pragma once
// A session bus of the test's own: `dbus-daemon --session` on a fresh
// address (its activation folders follow the test's XDG_DATA_HOME), ended
// with the object; and a client connection to it whose calls are bounded.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QString>
#include <QVariant>
#include <string>

#include "support/DbusDaemon.h"

namespace apptest {

class PrivateSessionBus {
public:
    // An empty address when the daemon did not start.
    const std::string& address() const { return daemon_.address(); }

private:
    testsupport::DbusDaemon daemon_{{"--session", "--address=unix:tmpdir=/tmp"}};
};

class BusClient {
public:
    explicit BusClient(const std::string& address);
    ~BusClient();
    BusClient(const BusClient&) = delete;
    BusClient& operator=(const BusClient&) = delete;

    bool connected() const { return connection_.isConnected(); }
    // A method of the automation object; the UI thread's loop runs while
    // the answer is awaited (the object answers on that thread), at most
    // 10 s.
    QDBusMessage call(const QString& method, const QList<QVariant>& arguments = {});
    // Any method of any interface of the service's object.
    QDBusMessage callOn(const QString& interface, const QString& method, const QList<QVariant>& arguments = {});
    QDBusConnection& connection() { return connection_; }

private:
    QString name_;
    QDBusConnection connection_;
};

}  // namespace apptest
