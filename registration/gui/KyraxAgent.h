// The Bluetooth pairing agent: BlueZ asks it for the PIN when the tool pairs
// with a WIM. Every WIM uses the same fixed PIN; every other request is
// accepted as it comes.
#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QObject>

namespace KyraxRegistration {

constexpr const char* AgentObjectPath = "/com/marventis/agent";
constexpr const char* WimPinCode = "48205";

class KyraxAgent : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.bluez.Agent1")

public:
    using QObject::QObject;

public slots:
    void Release();
    QString RequestPinCode(const QDBusObjectPath& device);
    void DisplayPinCode(const QDBusObjectPath& device, const QString& pincode);
    quint32 RequestPasskey(const QDBusObjectPath& device);
    void DisplayPasskey(const QDBusObjectPath& device, quint32 passkey, quint16 entered);
    void RequestConfirmation(const QDBusObjectPath& device, quint32 passkey);
    void RequestAuthorization(const QDBusObjectPath& device);
    void AuthorizeService(const QDBusObjectPath& device, const QString& uuid);
    void Cancel();
};

// Exports the agent at AgentObjectPath on `bus` and asks BlueZ's agent
// manager to use it ("DisplayOnly"). The request is not waited for, so that a
// bus without BlueZ never holds up the window; the returned call tells how it
// ended. Returns an already failed call when the object cannot be exported.
QDBusPendingCall registerAgent(QDBusConnection bus, KyraxAgent* agent);

} // namespace KyraxRegistration
