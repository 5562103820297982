// KyraxRegistration: registers this machine's interface controllers in the
// per-user settings file the Kyrax library reads.
#include "KyraxAgent.h"
#include "MainWindow.h"

#include <QApplication>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QScreen>

#include <iostream>

using namespace KyraxRegistration;

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    MessageBoxPrompts prompts;
    MainWindow window(machineEnvironment(), prompts);

    // Pairing with a WIM needs the agent; everything else works without BlueZ,
    // so a failed registration is only reported.
    KyraxAgent agent;
    auto* registration = new QDBusPendingCallWatcher(registerAgent(QDBusConnection::systemBus(), &agent), &window);
    QObject::connect(registration, &QDBusPendingCallWatcher::finished, [](QDBusPendingCallWatcher* call) {
        if (call->isError())
            std::cerr << "KyraxRegistration: the Bluetooth pairing agent is not registered ("
                      << call->error().message().toStdString() << "); WIMs cannot be paired from here.\n";
        call->deleteLater();
    });

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    return application.exec();
}
