// The pairing agent on a private message bus, with a stand-in for BlueZ's
// agent manager that records the registration and then asks the agent, as
// BlueZ does while pairing with a WIM.
#include "KyraxAgent.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace KyraxRegistration;

namespace {

// Bounds each wait in this program: polling the event loop, starting the daemon, reading its
// address, and the timeout given to each asynchronous call.
constexpr int BusWaitMs = 10000;
const QString DevicePath = QStringLiteral("/org/bluez/hci0/dev_00_1A_7D_DA_71_13");

// Every call goes through the bus, so each side answers from the event loop.
bool finishes(const QDBusPendingCall& call)
{
    // Checks the call in passes of up to 50 ms each, giving up once 10 s have gone by; the result
    // says whether the call finished in time.
    const QDeadlineTimer deadline(BusWaitMs);
    while (!call.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return call.isFinished();
}

} // namespace

// BlueZ's agent manager as far as the agent's registration goes.
class FakeAgentManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.bluez.AgentManager1")

public:
    // What RegisterAgent received: the caller's unique bus name from the message, the agent's
    // object path, and its capability string.
    struct Registration {
        QString sender;
        QString path;
        QString capability;
    };
    std::vector<Registration> registrations;

public slots:
    // QtDBus fills in the trailing QDBusMessage itself and leaves it out of the D-Bus signature,
    // so the exported method takes an object path and a string; it returns void, so the caller
    // gets an empty reply.
    void RegisterAgent(const QDBusObjectPath& agent, const QString& capability, const QDBusMessage& message)
    {
        registrations.push_back({message.service(), agent.path(), capability});
    }
};

class KyraxAgentTest : public QObject {
    Q_OBJECT

private:
    // Holds bus.conf, and also serves as the directory where the daemon puts its listening socket.
    QTemporaryDir scratch;
    QProcess daemon;
    // The bus address the daemon printed; every connection below uses it.
    QString address;
    // Counts the named connections so that each gets a new name and cleanupTestCase can close
    // every one of them.
    int connections = 0;

    QDBusConnection connect()
    {
        // connectToBus hands back the existing connection when a name is reused, so the fresh name
        // here puts the manager and the agent on separate connections, each with its own unique
        // bus name.
        return QDBusConnection::connectToBus(address, QStringLiteral("agent-test-%1").arg(++connections));
    }

    QDBusPendingCall askAgent(QDBusConnection& bus, const QString& agentService, const QString& method,
                              const QVariantList& arguments)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(agentService, QString::fromLatin1(AgentObjectPath),
                                                           QStringLiteral("org.bluez.Agent1"), method);
        call.setArguments(arguments);
        // Returns at once; finishes pumps the event loop until the reply arrives.
        return bus.asyncCall(call, BusWaitMs);
    }

private slots:
    void initTestCase()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        // Skips the whole program when dbus-daemon cannot be found.
        if (program.isEmpty())
            QSKIP("dbus-daemon is not installed (scripts/install-deps.sh installs it)");
        QVERIFY(scratch.isValid());
        QFile config(scratch.filePath("bus.conf"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        // A session-type bus listening on a socket in the scratch directory, with EXTERNAL
        // authentication and a policy that allows every send, receive and name ownership; that
        // last part is what lets the test own org.bluez.
        config.write(QStringLiteral(
                         "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\" "
                         "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                         "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                         "<policy context=\"default\"><allow user=\"*\"/><allow send_destination=\"*\"/><allow receive_sender=\"*\"/><allow own=\"*\"/>"
                         "</policy></busconfig>\n")
                         .arg(scratch.path())
                         .toUtf8());
        config.close();
        // --nofork keeps the daemon as this process's child so that terminate and kill reach it;
        // --print-address writes its address to standard output as one line.
        daemon.start(program, {"--config-file=" + config.fileName(), "--nofork", "--print-address"});
        QVERIFY2(daemon.waitForStarted(BusWaitMs), "dbus-daemon did not start");
        const QDeadlineTimer deadline(BusWaitMs);
        // Waits in steps of 100 ms for a whole line, within the same 10 s limit.
        while (!daemon.canReadLine() && !deadline.hasExpired())
            daemon.waitForReadyRead(100);
        QVERIFY2(daemon.canReadLine(), "dbus-daemon printed no address");
        // The line ends with a newline, which trimmed removes.
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        QVERIFY(!address.isEmpty());
    }

    void cleanupTestCase()
    {
        // Private connections are closed by name before the bus goes away.
        for (int index = 1; index <= connections; ++index)
            QDBusConnection::disconnectFromBus(QStringLiteral("agent-test-%1").arg(index));
        // Asks the daemon to stop first, and kills it only if it has not exited after 5 s.
        if (daemon.state() != QProcess::NotRunning) {
            daemon.terminate();
            if (!daemon.waitForFinished(5000)) {
                daemon.kill();
                daemon.waitForFinished(5000);
            }
        }
    }

    void registersWithTheManagerAndAnswersThePinCode()
    {
        QDBusConnection managerBus = connect();
        QVERIFY(managerBus.isConnected());
        // Owning org.bluez on this bus lets calls addressed to that service reach this test's
        // manager.
        QVERIFY(managerBus.registerService(QStringLiteral("org.bluez")));
        FakeAgentManager manager;
        // ExportAllSlots exports RegisterAgent under org.bluez.AgentManager1, the interface named
        // in the class's Q_CLASSINFO.
        QVERIFY(managerBus.registerObject(QStringLiteral("/org/bluez"), &manager, QDBusConnection::ExportAllSlots));

        QDBusConnection agentBus = connect();
        KyraxAgent agent;
        const QDBusPendingCall registration = registerAgent(agentBus, &agent);
        // Both the manager and the agent answer from this thread, so the registration only
        // completes while finishes is pumping events.
        QVERIFY(finishes(registration));
        QVERIFY2(!registration.isError(), qPrintable(registration.error().message()));
        QCOMPARE(manager.registrations.size(), std::size_t(1));
        const FakeAgentManager::Registration recorded = manager.registrations[0];
        QCOMPARE(recorded.path, QStringLiteral("/com/marventis/agent"));
        QCOMPARE(recorded.capability, QStringLiteral("DisplayOnly"));
        // The recorded sender is the agent connection's unique name, and the manager uses it below
        // to call the agent back.
        QCOMPARE(recorded.sender, agentBus.baseService());

        // The manager asks the agent that registered, as BlueZ does while pairing.
        QDBusPendingReply<QString> pin =
            askAgent(managerBus, recorded.sender, "RequestPinCode", {QVariant::fromValue(QDBusObjectPath(DevicePath))});
        QVERIFY(finishes(pin));
        QVERIFY2(!pin.isError(), qPrintable(pin.error().message()));
        QCOMPARE(pin.value(), QStringLiteral("48205"));

        QDBusPendingReply<quint32> passkey =
            askAgent(managerBus, recorded.sender, "RequestPasskey", {QVariant::fromValue(QDBusObjectPath(DevicePath))});
        QVERIFY(finishes(passkey));
        QVERIFY(!passkey.isError());
        // The agent answers a passkey request with zero.
        QCOMPARE(passkey.value(), quint32(0));

        // Everything else is accepted with an empty answer.
        const QVariant device = QVariant::fromValue(QDBusObjectPath(DevicePath));
        const std::pair<QString, QVariantList> accepted[] = {
            {"RequestConfirmation", {device, QVariant::fromValue(quint32(123456))}},
            {"RequestAuthorization", {device}},
            {"AuthorizeService", {device, QStringLiteral("00001101-0000-1000-8000-00805f9b34fb")}},
            {"DisplayPinCode", {device, QStringLiteral("48205")}},
            {"DisplayPasskey", {device, QVariant::fromValue(quint32(1)), QVariant::fromValue(quint16(0))}},
            {"Cancel", {}},
            {"Release", {}},
        };
        for (const auto& [method, arguments] : accepted) {
            const QDBusPendingCall call = askAgent(managerBus, recorded.sender, method, arguments);
            QVERIFY2(finishes(call), qPrintable(method));
            QVERIFY2(!call.isError(), qPrintable(method + ": " + call.error().message()));
            // A plain reply with no arguments, not an error message, for each of these methods.
            QCOMPARE(call.reply().type(), QDBusMessage::ReplyMessage);
            QVERIFY2(call.reply().arguments().isEmpty(), qPrintable(method));
        }

        // The path is taken now: a second agent on the same connection fails at once.
        KyraxAgent second;
        const QDBusPendingCall again = registerAgent(agentBus, &second);
        // The call is finished without any event processing, and the manager's count stays at one,
        // so nothing was sent over the bus.
        QVERIFY(again.isFinished());
        QVERIFY(again.isError());
        QCOMPARE(manager.registrations.size(), std::size_t(1));

        managerBus.unregisterObject(QStringLiteral("/org/bluez"));
        // The connections stay open until cleanupTestCase, so the name is released here; otherwise
        // org.bluez would still be owned when withoutBluezTheRegistrationFailsWithoutHarm expects
        // nobody to own it.
        managerBus.unregisterService(QStringLiteral("org.bluez"));
        agentBus.unregisterObject(QString::fromLatin1(AgentObjectPath));
    }

    void withoutBluezTheRegistrationFailsWithoutHarm()
    {
        QDBusConnection agentBus = connect();
        KyraxAgent agent;
        const QDBusPendingCall registration = registerAgent(agentBus, &agent);
        QVERIFY(finishes(registration));
        QVERIFY(registration.isError());
        // By this point nobody owns org.bluez on the bus, so the registration call is refused with
        // ServiceUnknown.
        QCOMPARE(registration.error().type(), QDBusError::ServiceUnknown);
        agentBus.unregisterObject(QString::fromLatin1(AgentObjectPath));
    }
};

// Runs with a QCoreApplication only, which is all the agent needs, so no display is required.
QTEST_GUILESS_MAIN(KyraxAgentTest)
#include "KyraxAgentTest.moc"
