/*
 * Implements the pairing agent's D-Bus methods and its registration with BlueZ. Only
 * RequestPinCode and RequestPasskey return a value; every other method returns nothing, which
 * QtDBus sends back as a successful empty reply.
 */
#include "KyraxAgent.h"

#include <QDBusMessage>

namespace KyraxRegistration {

void KyraxAgent::Release() {}

QString KyraxAgent::RequestPinCode(const QDBusObjectPath&)
{
    return QString::fromLatin1(WimPinCode);
}

void KyraxAgent::DisplayPinCode(const QDBusObjectPath&, const QString&) {}

quint32 KyraxAgent::RequestPasskey(const QDBusObjectPath&)
{
    // No passkey is used; a request for one gets 0.
    return 0;
}

void KyraxAgent::DisplayPasskey(const QDBusObjectPath&, quint32, quint16) {}

void KyraxAgent::RequestConfirmation(const QDBusObjectPath&, quint32) {}

void KyraxAgent::RequestAuthorization(const QDBusObjectPath&) {}

void KyraxAgent::AuthorizeService(const QDBusObjectPath&, const QString&) {}

void KyraxAgent::Cancel() {}

QDBusPendingCall registerAgent(QDBusConnection bus, KyraxAgent* agent)
{
    if (!bus.registerObject(QString::fromLatin1(AgentObjectPath), agent, QDBusConnection::ExportAllSlots)) {
        // When the bus is connected, a failed export is put down to the path being taken already;
        // otherwise the bus's last error supplies the reason.
        const QString reason = bus.isConnected() ? QStringLiteral("the object path is already taken")
                                                 : bus.lastError().message();
        return QDBusPendingCall::fromError(QDBusMessage::createError(
            QStringLiteral("org.freedesktop.DBus.Error.Failed"),
            QStringLiteral("cannot export the pairing agent: ") + reason));
    }
    QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("org.bluez"), QStringLiteral("/org/bluez"), QStringLiteral("org.bluez.AgentManager1"),
        QStringLiteral("RegisterAgent"));
    // The arguments are the agent's object path and its capability string.
    request << QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(AgentObjectPath)))
            << QStringLiteral("DisplayOnly");
    return bus.asyncCall(request);
}

} // namespace KyraxRegistration
