/*
 * Gives a test its own client of the private session bus: each client opens a connection under its
 * own name to the given address and sends calls to the automation service's object, each waiting
 * at most ten seconds.
 */
#include "PrivateSessionBus.h"

#include "application/automation/AutomationServer.h"

namespace apptest {

namespace {

constexpr int kCallBoundMs = 10000;
int clients = 0;

}  // namespace

// The counter makes each connection name distinct, since Qt shares connections by name; the
// destructor closes the connection by that same name.
BusClient::BusClient(const std::string& address)
    : name_(QStringLiteral("automation-test-client-%1").arg(++clients)),
      connection_(QDBusConnection::connectToBus(QString::fromStdString(address), name_)) {}

BusClient::~BusClient() {
    QDBusConnection::disconnectFromBus(name_);
}

QDBusMessage BusClient::call(const QString& method, const QList<QVariant>& arguments) {
    return callOn(QString::fromLatin1(application::kAutomationInterface), method, arguments);
}

QDBusMessage BusClient::callOn(const QString& interface, const QString& method, const QList<QVariant>& arguments) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(QString::fromLatin1(application::kAutomationService),
                                       QString::fromLatin1(application::kAutomationObjectPath), interface, method);
    message.setArguments(arguments);
    // A call that fails or times out returns an error message rather than throwing.
    return connection_.call(message, QDBus::BlockWithGui, kCallBoundMs);
}

}  // namespace apptest
